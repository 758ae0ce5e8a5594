// XMLEntityTable: the fixed five entities, and the empty table that leaves text unchanged.
#include "EngineCore/HighLevel/XML/XMLEntityTable.h"

#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/String.h"

TEST(XMLEntityTable, LookupsUseTheFirstCountEntries)
{
    const XMLEntityTable *fixed = XMLEntityTable::GetFixed();
    ASSERT_EQ(fixed->GetCount(), 5u);
    EXPECT_STREQ(fixed->GetAt(0)->entity, "&amp;");
    EXPECT_EQ(fixed->GetAt(4)->character, '>');
    EXPECT_EQ(fixed->GetAt(5), nullptr);
    // The length counts the whole reference with its ampersand and semicolon, so "&apos;" gives 6.
    EXPECT_EQ(fixed->FindByChar('\'')->length, 6u);
    EXPECT_EQ(fixed->FindByChar('x'), nullptr);
    const char *text = "&lt;b";
    // With the end at text + 5 all of "&lt;" is in range; with text + 3 the semicolon falls
    // outside, and a partial reference counts as no match.
    EXPECT_EQ(fixed->MatchAt(text, text + 5)->character, '<');
    EXPECT_EQ(fixed->MatchAt(text, text + 3), nullptr); // the reference must fit whole
    EXPECT_EQ(fixed->MatchAt("x&lt;", nullptr), nullptr);
    // The four are the '<', the '&' and the two double quotes.
    EXPECT_EQ(fixed->CountEscapable("a<b & \"c\""), 4u);
    EXPECT_EQ(fixed->CountEscapable(nullptr), 0u);

    XMLEntityTable constructed(XMLEntityTable::kFixedEntries);
    EXPECT_EQ(constructed.GetCount(), 5u);
    const XMLEntityTable *empty = XMLEntityTable::GetEmpty();
    EXPECT_EQ(empty->GetCount(), 0u);
    EXPECT_EQ(empty->GetAt(0), nullptr);
    EXPECT_EQ(empty->FindByChar('&'), nullptr);
    EXPECT_EQ(empty->CountEscapable("<&>"), 0u);
}

TEST(XMLEntityTable, EscapeAndUnescape)
{
    struct Case
    {
        const char *text;
        bool escape;
        const char *expected;
    };
    // Unescaping replaces only complete references that the table holds: "&amp" lacks its
    // semicolon, and "&nbsp;" and "&#65;" have no entry, so they pass through. In "&&lt;" the
    // first ampersand starts no reference and is copied alone, then matching resumes at the
    // second.
    const Case cases[] = {
        {"a<b & \"c\"", true, "a&lt;b &amp; &quot;c&quot;"},
        {"it's > 1", true, "it&apos;s &gt; 1"},
        {"plain", true, "plain"},
        {"x &lt; y &amp;&amp; z", false, "x < y && z"},
        {"&amp", false, "&amp"},
        {"&nbsp; &#65; &quot;", false, "&nbsp; &#65; \""},
        {"&&lt;", false, "&<"},
        {"no reference", false, "no reference"},
    };
    const XMLEntityTable *fixed = XMLEntityTable::GetFixed();
    for (const Case &c : cases)
    {
        String in(c.text);
        // The old content shows that the call replaces the output instead of appending to it.
        String out("previous");
        if (c.escape)
            fixed->Escape(in, out);
        else
            fixed->Unescape(in, out);
        EXPECT_STREQ(out.GetBuffer(), c.expected) << c.text;
        // In place gives the same.
        if (c.escape)
            fixed->Escape(in, in);
        else
            fixed->Unescape(in, in);
        EXPECT_STREQ(in.GetBuffer(), c.expected) << c.text;
    }
}

TEST(XMLEntityTable, TheEmptyTableChangesNothing)
{
    const XMLEntityTable *empty = XMLEntityTable::GetEmpty();
    // Holds both raw characters and a finished reference, so either direction would change it
    // under the fixed table.
    String in("a<b & &amp; \"c\"");
    String out;
    empty->Escape(in, out);
    EXPECT_STREQ(out.GetBuffer(), in.GetBuffer());
    empty->Unescape(in, out);
    EXPECT_STREQ(out.GetBuffer(), in.GetBuffer());
    String empty1;
    // The output still holds the text of the call before, so it ends empty only if an empty input
    // is written through as well.
    empty->Escape(empty1, out);
    EXPECT_TRUE(out.IsEmpty());
}
