// The Variable tree itself: copies, arrays, maps and scalar conversions.
#include <gtest/gtest.h>

#include "common/Variable.h"

namespace kavex::test {

// A copy is deep: changes made to tree, its text and its array after the copy must not show in it.
// The copy keeps the text, all three bytes, the two-element array and its template.
TEST(VariableTest, CopiesAreDeepAndIndependent) {
    Variable tree;
    tree.SetName(u"root");
    tree.AppendChild(u"text")->SetText(String(u"hello"));
    // The literal holds an embedded zero, so the length 3 is passed explicitly and the copy must
    // keep all three bytes.
    tree.AppendChild(u"bytes")->SetBytes("a\0b", 3);
    Variable* list = tree.AppendChild(u"list");
    list->MakeArray(Variable::_TYPE_INT32, 2);
    list->Child(0)->SetInt32(5);
    Variable prototype;
    prototype.AppendChild(u"field")->SetBool(true);
    list->SetTemplate(prototype);

    Variable copy(tree);
    tree.FindChild(u"text")->SetText(String(u"changed"));
    list->AppendElement();
    EXPECT_EQ(copy.Name(), String(u"root"));
    EXPECT_EQ(copy.FindChild(u"text")->GetText(), String(u"hello"));
    EXPECT_EQ(copy.FindChild(u"bytes")->BytesSize(), 3u);
    EXPECT_EQ(copy.FindChild(u"bytes")->BytesData()[2], 'b');
    const Variable* copiedList = copy.FindChild(u"list");
    ASSERT_TRUE(copiedList->IsArray());
    EXPECT_EQ(copiedList->ChildCount(), 2u);
    // CountChild holds the element count apart from ChildCount. It stays 2 in the copy while the
    // source grows to 3, and the new element is named by its index.
    EXPECT_EQ(copiedList->CountChild()->GetUInt32(), 2u);
    EXPECT_EQ(copiedList->Child(0)->GetInt32(), 5);
    ASSERT_NE(copiedList->Template(), nullptr);
    EXPECT_EQ(list->CountChild()->GetUInt32(), 3u);
    EXPECT_EQ(list->Child(2)->Name(), String(u"[2]"));

    // Assigning a child to its parent keeps the child's value.
    Variable self = tree;
    // The source of this assignment lives inside self's own tree; the expected text shows its
    // value survives the replacement of that tree.
    self = *self.FindChild(u"text");
    EXPECT_EQ(self.GetText(), String(u"changed"));
}

TEST(VariableTest, ScalarsConvertBetweenTypes) {
    Variable v;
    v.SetDouble(-2.75);
    // Conversion truncates toward zero, so -2.75 gives -2, and a nonzero double reads as true.
    EXPECT_EQ(v.GetInt64(), -2);
    EXPECT_EQ(v.GetInt32(), -2);
    EXPECT_TRUE(v.GetBool());
    v.SetDouble(1e300);
    // 1e300 lies outside the int64 range, and the expected result is 0 rather than a clamped
    // value.
    EXPECT_EQ(v.GetInt64(), 0);
    v.SetUInt64(0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(v.GetUInt64(), 0xFFFFFFFFFFFFFFFFull);
    v.SetInt8(-5);
    EXPECT_EQ(v.GetDouble(), -5.0);
    v.SetText(String(u"12"));
    // Text is not parsed as a number: "12" reads as 0, and the type stays text.
    EXPECT_EQ(v.GetInt32(), 0);
    EXPECT_EQ(v.TypeCode(), Variable::_TYPE_TEXT);
    v.SetFloat(0.5f);
    EXPECT_EQ(v.Type(), Variable::_TYPE_FLOAT);
    EXPECT_EQ(v.GetFloat(), 0.5f);
}

namespace {
int sReleased = 0;
int sCopied = 0;
// Counts calls by their flag: nonzero releasing counts as a release, zero as a copy.
void Hook(Variable*, int releasing) { releasing ? ++sReleased : ++sCopied; }
} // namespace

TEST(VariableTest, ReleaseHookSeesClearsAndCopies) {
    {
        Variable v;
        v.SetReleaseHook(&Hook);
        v.SetInt32(1);
        // Setting a value on v fires the hook once as a release, before any copy exists.
        EXPECT_EQ(sReleased, 1);
        Variable copy(v);
        EXPECT_EQ(sCopied, 1);
    }
    // Leaving the scope destroys v and copy, each adding a release: 1 + 2 = 3. So the copy carries
    // the hook too.
    EXPECT_EQ(sReleased, 3);
}

} // namespace kavex::test
