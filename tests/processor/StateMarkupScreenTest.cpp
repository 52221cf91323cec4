/*
 * Checks StateMarkupScreen::elementDepth, which reads markup text of a given length and returns
 * the depth of nested elements that have separate closing tags (self-closing ones add none), or -1
 * when it refuses the text. A table of cases sets the accepted subset: an optional XML header at
 * the very start, one root element, attributes, text and character references. The refused cases
 * cover other markup, bad references, control characters and broken structure. Two more tests show
 * that the depth limit passed as the third argument is inclusive, and that only the given byte
 * count is read.
 */
#include "processor/StateMarkupScreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(StateMarkupScreen, AcceptsWhatTheStateWriterProducesAndNothingElse)
{
    // Each case pairs a text with the result elementDepth must give under a limit of 16, which is
    // far above any depth in the table.
    struct Case
    {
        const char* text;
        int depth; // -1: refused
    };
    const Case cases[] = {
        // What the writer produces: header, elements, attributes, text, character references.
        { "<a/>", 0 },
        { "<a></a>", 1 },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a><b x='>'/><c><d/></c></a>", 2 },
        { "<a x=\"1\" y='2'\n   z=\"&amp;&lt;&gt;&quot;&apos;&#10;&#x1F600;\"/>", 0 },
        { "<a>text &amp; more &#233; &gt; done</a>", 1 },
        { "  <a ></a >  ", 1 },
        { "<ns:a-b.c_d/>", 0 },
        // Processing instructions anywhere but the header at the start.
        { "<a><?pi?>x</a>", -1 },
        { "<N><?\?>8", -1 },
        { "<a/><?pi?>", -1 },
        { "<a>x</a><?xml version=\"1.0\"?>", -1 },
        { "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>", -1 },
        { "<?xmlfoo?><a/>", -1 },
        { "<?xml <a/>?><a/>", -1 },
        // Other markup the writer never produces.
        { "<a><!-- <b><c><d> --></a>", -1 },
        { "<a><![CDATA[<b><c>]]></a>", -1 },
        { "<!DOCTYPE a><a/>", -1 },
        { "<a>&nbsp;</a>", -1 },
        { "<a x=\"&ext;\"/>", -1 },
        { "<a>&#0;</a>", -1 },
        { "<a>&#xD800;</a>", -1 },
        { "<a>&#x110000;</a>", -1 },
        { "<a>&#99999999999;</a>", -1 },
        { "<a>&#;</a>", -1 },
        { "<a>&amp</a>", -1 },
        { "<a>\x01</a>", -1 },
        { "<a x=\"\x02\"/>", -1 },
        // Broken element structure.
        { "<a", -1 },
        { "</a>", -1 },
        { "<a><b>", -1 },
        { "<a></b>", -1 },
        { "<a></ab>", -1 },
        { "<a/><b/>", -1 },
        { "x<a/>", -1 },
        { "<a/>x", -1 },
        { "< a/>", -1 },
        { "<1a/>", -1 },
        { "<a x/>", -1 },
        { "<a x=1/>", -1 },
        { "<a x=\"1\"y=\"2\"/>", -1 },
        { "<a x=\"<\"/>", -1 },
        { "<a x=\"1/>", -1 },
        { "", -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // strlen supplies the length, so each case is read up to its terminator and no further.
        EXPECT_EQ(StateMarkupScreen::elementDepth(c.text, std::strlen(c.text), 16), c.depth);
    }
}

TEST(StateMarkupScreen, NestingBeyondTheLimitIsRefusedWithoutReadingOn)
{
    // Builds depth opening tags followed by as many closing ones, so nested(n) is balanced and
    // nested exactly n deep.
    const auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    // Each call to nested builds its own string, but both temporaries live to the end of the full
    // expression, so the pointer stays valid and matches the size. Depth exactly at the limit is
    // accepted and one more is refused.
    EXPECT_EQ(StateMarkupScreen::elementDepth(nested(16).data(), nested(16).size(), 16), 16);
    EXPECT_EQ(StateMarkupScreen::elementDepth(nested(17).data(), nested(17).size(), 16), -1);
    // 100000 levels, far past the limit, must still give -1.
    EXPECT_EQ(StateMarkupScreen::elementDepth(nested(100000).data(), nested(100000).size(), 16), -1);
}

TEST(StateMarkupScreen, ReadsOnlyTheGivenLength)
{
    // The text need not be terminated: the length is the end.
    const char text[] = "<a></a>trailing";
    // Length 7 covers exactly "<a></a>", so the trailing text is never seen. Length 6 cuts off the
    // final '>' and leaves a broken closing tag.
    EXPECT_EQ(StateMarkupScreen::elementDepth(text, 7, 16), 1);
    EXPECT_EQ(StateMarkupScreen::elementDepth(text, 6, 16), -1);
}
