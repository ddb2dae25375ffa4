/*
 * Finds the node program and the npm packages that the interoperability tests need. When something
 * is missing it does not fail; it reports the reason in problem, and callers check problem before
 * they use program or environment.
 */
#include "tests/interop/Node.h"

#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace calc::test {

NodeSetUp nodeSetUp()
{
    NodeSetUp setUp;
    setUp.program = QStandardPaths::findExecutable(u"node"_s);
    // Some systems install the binary as nodejs instead of node.
    if (setUp.program.isEmpty())
        setUp.program = QStandardPaths::findExecutable(u"nodejs"_s);
    if (setUp.program.isEmpty()) {
        setUp.problem =
            u"node is not installed: this test needs Debian's nodejs and npm packages"_s;
        return setUp;
    }
    // The build passes the packages' folder as INTEROP_NODE_MODULES; the soap package's
    // package.json shows that the install ran there.
    const QString modules = QString::fromUtf8(INTEROP_NODE_MODULES);
    if (!QFileInfo::exists(modules + u"/soap/package.json"_s)) {
        setUp.problem = u"the npm package \"soap\" is not in %1: run the interop_npm_install test "
                        u"(ctest installs it before this one)"_s.arg(modules);
        return setUp;
    }
    setUp.environment = QProcessEnvironment::systemEnvironment();
    // NODE_PATH lets node's require find the packages in that folder from scripts that live
    // elsewhere.
    setUp.environment.insert(u"NODE_PATH"_s, modules);
    return setUp;
}

} // namespace calc::test
