// The reader for XML from outside: whatever it accepts it must read as the framework's parser
// reads it (saved states and map files written before it keep their meaning), and it refuses
// what falls outside its plain subset.

#include "../../source/plugin/files/PlainXml.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cantoria;

namespace
{
// The framework parser's view, flattened the same way: elements in document order with depth.
std::vector<PlainXmlElement> flattenedByFramework (const std::string& text)
{
    // A document juce::parseXML refuses flattens to no elements, so comparing it with the reader's
    // output fails unless that output is also empty.
    std::vector<PlainXmlElement> out;
    const auto root = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    if (root == nullptr)
        return out;

    // The walk is depth-first in document order with the root at depth 1, the numbering
    // readPlainXml's depth field uses; text children are skipped, so only element names, depths
    // and attributes are compared.
    struct Walker
    {
        std::vector<PlainXmlElement>& out;
        void walk (const juce::XmlElement& e, int depth)
        {
            auto& element = out.emplace_back();
            element.depth = depth;
            element.name = e.getTagName().toStdString();
            // Attributes are copied in the order the framework reports them, so the comparison
            // checks their order and any repeats as well as their values.
            for (int i = 0; i < e.getNumAttributes(); ++i)
                element.attributes.emplace_back (e.getAttributeName (i).toStdString(), e.getAttributeValue (i).toStdString());
            for (const auto* child : e.getChildIterator())
                if (! child->isTextElement())
                    walk (*child, depth + 1);
        }
    };
    Walker { out }.walk (*root, 1);
    return out;
}

// Two flattened documents match only when they have the same length and every position agrees in
// depth, name and the whole attribute list.
bool sameElements (const std::vector<PlainXmlElement>& a, const std::vector<PlainXmlElement>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].depth != b[i].depth || a[i].name != b[i].name || a[i].attributes != b[i].attributes)
            return false;
    return true;
}
} // namespace

TEST (PlainXml, AcceptedDocumentsReadAsTheFrameworkReadsThem)
{
    // The documents cover declarations, comments, both quote styles, entity and numeric character
    // references, nested elements, repeated attributes, processing instructions, text after the
    // root, non-ASCII names and values, and CR, LF and tab inside values.
    const std::vector<std::string> documents = {
        R"(<Cantoria volume="0.5" attack="0.0"/>)",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved --><Cantoria a = '1' b=\"x'y\" c='say \"hi\"'/>",
        R"(<r v="&amp;&lt;&gt;&quot;&apos;" w="&#65;&#x42;&#X43;&#233;&#x1F3B9;" x="a > b" y=""/>)",
        "<MIDIMAP>\n  <midi cc=\"12\" index=\"0\"/>\n  <!-- a note -->\n  <midi index=\"1\" cc=\"13\">text &amp; more</midi>\n</MIDIMAP>",
        "<MIDIMAP><group><midi cc=\"1\" index=\"2\"/><deeper><x a=\"b\"/></deeper></group><midi cc=\"3\"/></MIDIMAP>",
        "<root dup=\"first\" dup=\"second\">tail<?pi inside?></root> trailing <anything",
        "<a.b-c:d_e f.g-h:i_j=\"\xc3\xa9\xe2\x82\xac\"/>",
        "<r v=\"line\r\nnext\ttab\"/>",
    };

    for (const auto& text : documents)
    {
        SCOPED_TRACE (text);
        // The reader gets 65536 bytes (1 << 16) and depth 4; the deepest document, MIDIMAP > group
        // > deeper > x, reaches exactly depth 4.
        const auto ours = readPlainXml (text, 1 << 16, 4);
        ASSERT_TRUE (ours.has_value());
        EXPECT_TRUE (sameElements (*ours, flattenedByFramework (text)));
    }
}

TEST (PlainXml, RefusesWhatFallsOutsideThePlainSubset)
{
    // Five nested elements, a to e, go one level past the depth of 4 that every case passes below.
    const std::string deep = std::string (5, ' ') + "<a><b><c><d><e/></d></c></b></a>";

    const struct
    {
        const char* what;
        std::string text;
        // Each case keeps the 65536-byte limit except the one that sets 10, which is below its
        // 19-byte text.
        size_t maxBytes = 1 << 16;
    } cases[] = {
        { "empty", "" },
        { "text only", "just words" },
        { "a DOCTYPE", "<!DOCTYPE r [<!ENTITY e \"x\">]><r v=\"&e;\"/>" },
        { "CDATA", "<r><![CDATA[x]]></r>" },
        { "an unknown entity", "<r v=\"&nbsp;\"/>" },
        { "a reference to no character", "<r v=\"&#0;\"/>" },
        { "a reference to a surrogate", "<r v=\"&#xD800;\"/>" },
        { "a reference beyond Unicode", "<r v=\"&#x110000;\"/>" },
        { "a reference without digits", "<r v=\"&#;\"/>" },
        { "an unterminated comment", "<!-- never closed <r/>" },
        { "an unclosed root", "<r><c/>" },
        { "an unquoted value", "<r v=1/>" },
        { "a name outside ASCII", "<r \xc3\xa9=\"1\"/>" },
        { "invalid UTF-8", "<r v=\"\xff\"/>" },
        { "nesting deeper than allowed", deep },
        { "more bytes than allowed", "<r v=\"0123456789\"/>", 10 },
        { "a zero byte before the end tag", std::string ("<r>\0</r>", 8) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (readPlainXml (c.text, c.maxBytes, 4).has_value());
    }
}

// The framework's parser never returns from these: after skipping the instruction it steps back
// to read the text, and skips the instruction again (found by fuzzing saved states).
TEST (PlainXml, InstructionsBeforeTextInsideAnElementAreSkippedOnce)
{
    // Both documents are read with a 1024-byte limit and depth 2, enough for MIDIMAP with one
    // child.
    for (const std::string text : { "<Cantoria volume=\"0.5\"><?x?>text</Cantoria>",
                                    "<MIDIMAP> <?x y?> <midi cc=\"1\" index=\"2\"/>t<?z?>u</MIDIMAP>" })
    {
        SCOPED_TRACE (text);
        const auto elements = readPlainXml (text, 1024, 2);
        ASSERT_TRUE (elements.has_value());
        // text[1] is 'M' only for the MIDIMAP document, whose root carries no attributes; the
        // Cantoria root must keep its volume attribute although an instruction follows it.
        EXPECT_EQ (elements->front().attributes.empty(), text[1] == 'M');
    }
}

TEST (PlainXml, FirstAttributeOfANameWinsAndNamesAreExact)
{
    // attribute() returns a pointer that is null when no attribute has that exact name; with three
    // candidates, the first "cc" must win over the later one, and "CC" stays a separate name.
    const auto elements = readPlainXml (R"(<r cc="1" CC="2" cc="3"/>)", 1024, 1);
    ASSERT_TRUE (elements.has_value());
    const auto& root = elements->front();
    ASSERT_NE (root.attribute ("cc"), nullptr);
    EXPECT_EQ (*root.attribute ("cc"), "1");
    EXPECT_EQ (*root.attribute ("CC"), "2");
    EXPECT_EQ (root.attribute ("index"), nullptr);
}
