/*
 * Tests the StrictXml steps by walking byte documents through enterRoot, nextChildElement,
 * skipCurrentElement, check and readToEnd, with any StrictXml::Error they throw caught into a
 * Walk. Well-formed documents must pass and list their elements in document order. A DOCTYPE must
 * be refused wherever it stands, before any entity it declares reaches a text. Anything malformed
 * after the root must still be refused. A break must be reported with its line and column, and the
 * error's text must be built from them.
 */
#include "xml/StrictXml.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Reads a document as the readers do, through the strict steps only: enters
// the root, walks its elements, passes over those named "skip", reads the text
// of those named "t", and reads to the end.
struct Walk
{
    // Empty when the walk reached the end; otherwise the error caught in walk(), which ended the
    // walk.
    std::optional<StrictXml::Error> error;
    // Names in the order they were met: the root, every child, and skipped elements but not their
    // contents. On failure it holds only what was read before the fault, which the refusal tests
    // compare.
    QStringList elements;
    // Texts of the "t" elements, checked so that a declared entity's replacement text never shows
    // up here.
    QStringList texts;
};

// Recurses once per level of nesting, so a child of a child is walked before its parent's next
// sibling.
void walkChildren(QXmlStreamReader &xml, Walk &walk)
{
    // Each name is recorded before the element is handled, which is why a skipped element is
    // listed while its contents are not.
    while (StrictXml::nextChildElement(xml)) {
        walk.elements.append(xml.name().toString());
        if (xml.name() == u"skip") {
            StrictXml::skipCurrentElement(xml);
        } else if (xml.name() == u"t") {
            // readElementText reports a fault only through the reader's error state and does not
            // throw. That is why check runs right after it.
            walk.texts.append(xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement));
            StrictXml::check(xml);
        } else {
            walkChildren(xml, walk);
        }
    }
}

// Catches only StrictXml::Error. Whatever was appended before the throw stays in the result.
Walk walk(const QByteArray &document)
{
    Walk result;
    QXmlStreamReader xml(document);
    try {
        StrictXml::enterRoot(xml);
        // The root is appended only after enterRoot returns, so a document refused before its root
        // leaves elements empty.
        result.elements.append(xml.name().toString());
        walkChildren(xml, result);
        // The read goes on past the root's end, so trailing text, a second root or an unclosed
        // comment is still met and refused.
        StrictXml::readToEnd(xml);
    } catch (const StrictXml::Error &error) {
        result.error = error;
    }
    return result;
}

} // namespace

class TestStrictXml : public QObject
{
    Q_OBJECT

private slots:
    void acceptsWellFormedDocuments_data();
    void acceptsWellFormedDocuments();
    void refusesADocumentTypeWhereverItStands_data();
    void refusesADocumentTypeWhereverItStands();
    void refusesWhatFollowsTheRoot_data();
    void refusesWhatFollowsTheRoot();
    void saysWhereTheDocumentBreaks_data();
    void saysWhereTheDocumentBreaks();
};

void TestStrictXml::acceptsWellFormedDocuments_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("elements");

    // The shortest document: an empty root with nothing around it, giving just "a".
    QTest::newRow("a root alone") << "<a/>"_ba << QStringList{u"a"_s};
    QTest::newRow("declaration, comment and instruction before the root")
        << "<?xml version=\"1.0\"?><!-- x --><?pi y?><a><b/></a>"_ba << QStringList{u"a"_s, u"b"_s};
    // A trailing comment, an instruction and white space, including CR LF, are allowed after the
    // root. Only the elements inside the root are listed.
    QTest::newRow("comment, instruction and white space after the root")
        << "<a><b><c/></b><d/></a>\n<!-- x --><?pi y?>\r\n"_ba
        << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("a skipped element's content is not walked")
        << "<a><skip><b><c/></b>texto</skip><d/></a>"_ba << QStringList{u"a"_s, u"skip"_s, u"d"_s};
}

void TestStrictXml::acceptsWellFormedDocuments()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, elements);

    const Walk result = walk(document);
    // The "DTD" argument is used only to build a readable failure message when an error is
    // unexpectedly present.
    QVERIFY2(!result.error, qPrintable(result.error ? result.error->text(u"DTD"_s) : QString()));
    QCOMPARE(result.elements, elements);
}

void TestStrictXml::refusesADocumentTypeWhereverItStands_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("elementsBefore");

    // A DOCTYPE with an internal subset that declares entity e. The rows place it before, inside
    // or after the root.
    const QByteArray declaration = "<!DOCTYPE a [<!ENTITY e \"secreto\">]>";
    QTest::newRow("before the root, with nothing in it")
        << "<!DOCTYPE a><a><t>x</t></a>"_ba << QStringList();
    QTest::newRow("before the root, after the declaration and a comment")
        << "<?xml version=\"1.0\"?><!-- x --><!DOCTYPE a><a/>"_ba << QStringList();
    QTest::newRow("before the root, declaring an entity the root uses")
        << declaration + "<a><t>&e;</t></a>" << QStringList();
    QTest::newRow("before the root, an external entity")
        << "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a><t>&e;</t></a>"_ba
        << QStringList();
    QTest::newRow("before a root that is broken") << "<!DOCTYPE a><a><b></a>"_ba << QStringList();
    // Met inside the root, so the root "a" is already recorded, but "t" never is.
    QTest::newRow("inside the root, before an element that uses it")
        << "<a>" + declaration + "<t>&e;</t></a>" << QStringList{u"a"_s};
    // Skipping still reads through the skipped content. The refusal therefore comes inside "skip",
    // before the "t" that uses the entity.
    QTest::newRow("inside an element that is skipped")
        << "<a><skip><b>" + declaration + "</b></skip><t>&e;</t></a>"
        << QStringList{u"a"_s, u"skip"_s};
    // Here "a" and "t" are already walked, with text "x", when readToEnd meets the declaration.
    QTest::newRow("after the root")
        << "<a><t>x</t></a>" + declaration << QStringList{u"a"_s, u"t"_s};
}

// Refused when it is met, so no entity it declares ever reaches a text.
void TestStrictXml::refusesADocumentTypeWhereverItStands()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, elementsBefore);

    const Walk result = walk(document);
    QVERIFY(result.error);
    QCOMPARE(result.error->kind, StrictXml::Error::Kind::DocumentType);
    // For a DocumentType error, text returns its first argument unchanged, and the format is not
    // used.
    QCOMPARE(result.error->text(u"trae un DTD"_s, u"(%1) %2"_s), u"trae un DTD"_s);
    QCOMPARE(result.elements, elementsBefore);
    QVERIFY(!result.texts.contains(u"secreto"_s));
}

void TestStrictXml::refusesWhatFollowsTheRoot_data()
{
    QTest::addColumn<QByteArray>("document");

    QTest::newRow("text") << "<a><b/></a>basura"_ba;
    QTest::newRow("a second root") << "<a><b/></a><a/>"_ba;
    // The root closes itself, so the following end tag closes nothing.
    QTest::newRow("an end tag of nothing") << "<a/></a>"_ba;
    QTest::newRow("an unclosed comment") << "<a/><!-- x"_ba;
}

// Everything up to the fault was well formed, and read; the document is
// refused all the same.
void TestStrictXml::refusesWhatFollowsTheRoot()
{
    QFETCH(QByteArray, document);

    const Walk result = walk(document);
    QVERIFY(result.error);
    QCOMPARE(result.error->kind, StrictXml::Error::Kind::Malformed);
    QVERIFY(!result.error->reason.isEmpty());
    // Shows the root was read before the fault was found.
    QCOMPARE(result.elements.first(), u"a"_s);
}

void TestStrictXml::saysWhereTheDocumentBreaks_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<qint64>("column");

    // Column 7 is the end of "<a></b>", where the mismatched end tag finishes.
    QTest::newRow("first line") << "<a></b>"_ba << qint64(1) << qint64(7);
    // On the third line, "</a>" takes four columns and two spaces follow, so the stray x sits at
    // column 7.
    QTest::newRow("third line, after the root")
        << "<a>\n  <b/>\n</a>  x"_ba << qint64(3) << qint64(7);
    QTest::newRow("in a child") << "<a>\n<b>\n  <c></b>\n</a>"_ba << qint64(3) << qint64(9);
    // Gives the same position as the row above. Skipping does not lose track of where the reader
    // is.
    QTest::newRow("in a skipped element")
        << "<a>\n<skip>\n  <c></b>\n</a>"_ba << qint64(3) << qint64(9);
}

void TestStrictXml::saysWhereTheDocumentBreaks()
{
    QFETCH(QByteArray, document);
    QFETCH(qint64, line);
    QFETCH(qint64, column);

    const Walk result = walk(document);
    QVERIFY(result.error);
    QCOMPARE(result.error->kind, StrictXml::Error::Kind::Malformed);
    QCOMPARE(result.error->line, line);
    QCOMPARE(result.error->column, column);
    // The expected position text, for example "línea 3, columna 9".
    const QString position = u"línea %1, columna %2"_s.arg(line).arg(column);
    QCOMPARE(result.error->position(), position);
    // With one argument, a Malformed error's text is the fixed prefix, then the position, a colon
    // and the reason.
    QCOMPARE(result.error->text(u"trae un DTD"_s),
             u"XML mal formado en la "_s + position + u": "_s + result.error->reason);
    // With a format, %1 takes the position and %2 the reason.
    QCOMPARE(result.error->text(u"trae un DTD"_s, u"(%1) %2"_s),
             u"("_s + position + u") "_s + result.error->reason);
}

// No application object is created, since only QXmlStreamReader is used.
QTEST_APPLESS_MAIN(TestStrictXml)

#include "tst_strictxml.moc"
