#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace calc::test {

// Node.js and the npm packages that the interoperability tests run, installed
// into the build tree by the interop_npm_install test.
struct NodeSetUp
{
    QString program;                 // node, or empty when missing
    QProcessEnvironment environment; // the system's, with NODE_PATH at the packages
    QString problem;                 // why the tests cannot run, or empty
};

NodeSetUp nodeSetUp();

} // namespace calc::test
