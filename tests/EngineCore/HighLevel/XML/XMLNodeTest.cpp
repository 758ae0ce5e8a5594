// XMLNode: lookups by name, the text rule for attaching, removal, insertion and copies.
#include "EngineCore/HighLevel/XML/XMLNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "EngineCore/HighLevel/XML/XMLDestroyRecorder.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
// A node with children named as given ("" for an unnamed one).
XMLNode *MakeParent(std::initializer_list<const char *> names)
{
    // The null value leaves the parent without text, which it needs to accept children. The caller
    // owns the result and frees the whole tree with XMLNode::Delete.
    XMLNode *parent = XMLNode::Create("parent", nullptr);
    for (const char *name : names)
        parent->AppendChild(name, nullptr);
    return parent;
}
} // namespace

TEST(XMLNode, NewNodesAreElementsAtPositionZero)
{
    // A null name is accepted and stored as an empty one.
    XMLNode *node = XMLNode::Create(nullptr, "text");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetKind(), (u32)kXMLElement);
    EXPECT_EQ(node->GetPosition(), 0u);
    EXPECT_TRUE(node->GetName().IsEmpty());
    EXPECT_STREQ(node->GetValue(nullptr), "text");
    EXPECT_EQ(node->GetParent(), nullptr);
    XMLNode::Delete(node);
    // Delete takes the pointer by reference and nulls it, so the variable does not dangle.
    EXPECT_EQ(node, nullptr);

    XMLNode local("name");
    EXPECT_STREQ(local.GetName().GetBuffer(), "name");
    EXPECT_STREQ(local.GetValue(nullptr), "");

    // Makes the next allocation fail, which is the one for the object itself; Create then reports
    // null instead of handing out a half-built node. The failure is used up by that call, so it is
    // armed again for the attribute.
    Memory::FailNextAllocations(1);
    EXPECT_EQ(XMLNode::Create("a", nullptr), nullptr);
    Memory::FailNextAllocations(1);
    EXPECT_EQ(XMLAttribute::Create("a", "b"), nullptr);
}

TEST(XMLNode, KindUpdatesKeepPositionAndTopBit)
{
    // Kind and position share one flags word, so setting the kind must replace its own bits and
    // leave the others. This node has position 0, which makes the kind's bits the only ones set
    // below.
    XMLNode node;
    XMLNode *parent = MakeParent({"a", "b", "c"});
    XMLNode *third = parent->GetChildAt(2);
    EXPECT_EQ(third->GetPosition(), 2u);
    third->SetKind(kXMLComment);
    EXPECT_EQ(third->GetKind(), (u32)kXMLComment);
    EXPECT_EQ(third->GetPosition(), 2u);
    node.SetKind(0x7F);
    // The kind sits in bits 24 to 30: 0x7F shifted left by 24 is 0x7F000000. It is the largest
    // kind that fits, and bit 31 stays clear.
    EXPECT_EQ(node.GetFlags(), 0x7F000000u);
    XMLNode::Delete(parent);
}

TEST(XMLNode, NameMatching)
{
    // Null and "" differ by method. FindChild and CountChildrenNamed take null as the empty name
    // and so find the unnamed child, while GetFirstChild and GetNextSibling take null as no filter
    // and return whichever child comes first or next.
    XMLNode *parent = MakeParent({"a", "", "b", "a"});
    XMLNode *unnamed = parent->GetChildAt(1);
    EXPECT_EQ(parent->FindChild(""), unnamed);
    EXPECT_EQ(parent->FindChild(nullptr), unnamed);
    EXPECT_EQ(parent->GetFirstChild(nullptr), parent->GetChildAt(0));
    EXPECT_EQ(parent->GetFirstChild("b"), parent->GetChildAt(2));
    EXPECT_EQ(parent->FindChild("A"), nullptr); // case-sensitive
    EXPECT_EQ(parent->FindChild("ab"), nullptr);
    EXPECT_EQ(parent->CountChildrenNamed("a"), 2u);
    EXPECT_EQ(parent->CountChildrenNamed(nullptr), 1u);

    XMLNode *first = parent->GetChildAt(0);
    EXPECT_EQ(first->GetNextSibling(nullptr), unnamed);
    // With a name given, the search passes over the unnamed child and "b" to reach the second "a"
    // at index 3.
    EXPECT_EQ(first->GetNextSibling("a"), parent->GetChildAt(3));
    EXPECT_EQ(parent->GetChildAt(3)->GetNextSibling(nullptr), nullptr);
    EXPECT_EQ(parent->GetNextSibling(nullptr), nullptr); // no parent

    XMLNode::NodeList found;
    found.Add(parent); // emptied first
    parent->FindChildrenNamed(found, "a");
    ASSERT_EQ(found.count, 2u);
    EXPECT_EQ(found.items[1], parent->GetChildAt(3));
    EXPECT_EQ(parent->IndexOfChild(parent->GetChildAt(2)), 2);
    // A node is not its own child, so the index is -1; the result is signed for that reason.
    EXPECT_EQ(parent->IndexOfChild(parent), -1);
    EXPECT_EQ(parent->GetFirstChildNode(), first);
    EXPECT_EQ(parent->GetLastChild(), parent->GetChildAt(3));
    EXPECT_EQ(parent->GetChildAt(4), nullptr);

    XMLNode::NodeList list;
    parent->GetChildList(list);
    ASSERT_EQ(list.count, 4u);
    EXPECT_EQ(list.items[2], parent->GetChildAt(2));
    list.Clear(true); // the list is the caller's own: the children stay
    EXPECT_EQ(parent->GetChildCount(), 4u);
    XMLNode::Delete(parent);
}

TEST(XMLNode, AttributeValues)
{
    XMLNode node("n");
    // A null value is stored as empty text. GetValue can therefore tell an attribute that is
    // present but empty, which gives "", from a missing one, which gives null.
    node.AppendAttribute("empty", nullptr);
    node.AppendAttribute("x", "1.5");
    node.AppendAttribute("x", "second"); // appended, not merged
    node.AppendAttribute(nullptr, "anonymous");
    EXPECT_EQ(node.GetAttributeCount(), 4u);
    EXPECT_EQ(node.GetValue("missing"), nullptr);
    EXPECT_STREQ(node.GetValue("empty"), "");
    EXPECT_STREQ(node.GetValue("x"), "1.5");
    EXPECT_STREQ(node.GetValue(""), "anonymous");
    // Both start at -1 so that the zero written for a missing attribute can be seen: the numeric
    // getters set the output even when they return null.
    float f = -1;
    s32 i = -1;
    EXPECT_STREQ(node.GetValueFloat("x", &f), "1.5");
    EXPECT_EQ(f, 1.5f);
    // The return value is the attribute's full text, "1.5", while the number stops at the decimal
    // point and becomes 1.
    EXPECT_STREQ(node.GetValueInt("x", &i), "1.5");
    EXPECT_EQ(i, 1);
    EXPECT_EQ(node.GetValueFloat("missing", &f), nullptr);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(node.GetValueInt("missing", &i), nullptr);
    EXPECT_EQ(i, 0);

    // Setting changes the first attribute of that name and leaves later duplicates alone: index 1
    // becomes "3" and index 2 keeps "second".
    node.SetAttribute("x", "3");
    EXPECT_STREQ(node.GetAttributeAt(1)->GetValue().GetBuffer(), "3");
    EXPECT_STREQ(node.GetAttributeAt(2)->GetValue().GetBuffer(), "second");
    node.SetAttributeFloat("f", 1.5f);
    node.SetAttributeInt("i", -42);
    // Floats are written with six decimals, so 1.5 becomes "1.500000".
    EXPECT_STREQ(node.GetValue("f"), "1.500000");
    EXPECT_STREQ(node.GetValue("i"), "-42");
    // Four appended plus the new "f" and "i"; setting "x" added none, since the name was already
    // there.
    EXPECT_EQ(node.GetAttributeCount(), 6u);

    XMLNode::AttributeList named;
    node.FindAttributesNamed(named, "x");
    EXPECT_EQ(named.count, 2u);

    XMLNode *parent = MakeParent({"c"});
    parent->GetChildAt(0)->AppendAttribute("k", "v");
    parent->GetChildAt(0)->SetValue(String("child text"));
    EXPECT_STREQ(parent->GetChildValue("c"), "child text");
    EXPECT_EQ(parent->GetChildValue("d"), nullptr);
    EXPECT_STREQ(parent->GetChildAttributeValue("c", "k"), "v");
    EXPECT_EQ(parent->GetChildAttributeValue("c", "z"), nullptr);
    // A missing child ends the lookup with null, just as a missing attribute on an existing child
    // does.
    EXPECT_EQ(parent->FindChildAttribute("d", "k"), nullptr);
    XMLNode::Delete(parent);
}

TEST(XMLNode, ANodeHoldingTextTakesNoChildren)
{
    XMLNode node("a");
    node.SetValue(String("text"));
    // Each refusal below leaves the orphan with the caller, unattached and alive, which is why the
    // same node can be offered again and again.
    XMLNode *orphan = XMLNode::Create("b", nullptr);
    EXPECT_EQ(node.AppendChild("b", nullptr), nullptr);
    EXPECT_EQ(node.AttachChild(orphan), nullptr);
    EXPECT_EQ(node.InsertChildBefore(nullptr, orphan), nullptr);
    EXPECT_EQ(node.AppendChildCopy(orphan), nullptr);
    EXPECT_EQ(node.GetChildCount(), 0u);
    EXPECT_EQ(orphan->GetParent(), nullptr);

    // A text of blanks only clears the value, and children are welcome again.
    node.SetValue(String("  \r\n\t"));
    EXPECT_FALSE(node.HoldsText());
    // The node takes the orphan over here, so the test does not delete it itself.
    EXPECT_EQ(node.AttachChild(orphan), orphan);
    EXPECT_EQ(orphan->GetParent(), &node);
    // Vertical tab and form feed are not blanks here.
    node.SetValue(String("\v"));
    EXPECT_TRUE(node.HoldsText());
    EXPECT_EQ(node.AttachChild(nullptr), nullptr);
}

TEST(XMLNode, RemovalKeepsPositionBits)
{
    XMLNode *parent = MakeParent({"a", "b", "c"});
    // The count of live allocations shows that the index past the end frees nothing, which the
    // return value of true would not reveal.
    u32 live = Memory::GetAllocationCount();
    EXPECT_TRUE(parent->RemoveChildAt(3)); // past the end: nothing, still true
    EXPECT_EQ(parent->GetChildCount(), 3u);
    EXPECT_EQ(Memory::GetAllocationCount(), live);
    EXPECT_TRUE(parent->RemoveChildAt(0));
    ASSERT_EQ(parent->GetChildCount(), 2u);
    // Removing "a" moves "b" and "c" down to indexes 0 and 1, yet their positions stay 1 and 2. A
    // position is what the child got on attaching, not its present index; IndexOfChild gives the
    // latter.
    EXPECT_EQ(parent->GetChildAt(0)->GetPosition(), 1u);
    EXPECT_EQ(parent->GetChildAt(1)->GetPosition(), 2u);
    // A later child takes the count as its position, equal to an existing one.
    XMLNode *d = parent->AppendChild("d", nullptr);
    EXPECT_EQ(d->GetPosition(), 2u);

    XMLNode stranger("s");
    EXPECT_FALSE(parent->RemoveChild(&stranger));
    EXPECT_EQ(parent->DetachChild(&stranger), nullptr);
    // Detaching clears the parent link and gives the node back to the caller, who must delete it.
    // With no parent it has no next sibling either.
    XMLNode *detached = parent->DetachChild(d);
    EXPECT_EQ(detached, d);
    EXPECT_EQ(d->GetParent(), nullptr);
    EXPECT_EQ(d->GetNextSibling(nullptr), nullptr);
    XMLNode::Delete(detached);
    // Takes out "b", the first child since "a" went, and leaves "c".
    EXPECT_TRUE(parent->RemoveChild(parent->GetChildAt(0)));
    EXPECT_STREQ(parent->GetChildAt(0)->GetName().GetBuffer(), "c");

    parent->AppendAttribute("x", "1");
    XMLAttribute *y = parent->AppendAttribute("y", "2");
    XMLAttribute *z = parent->AppendAttribute("z", "3");
    // Unlike RemoveChildAt, an attribute index past the end returns false.
    EXPECT_FALSE(parent->RemoveAttributeAt(3));
    EXPECT_TRUE(parent->RemoveAttributeAt(0));
    EXPECT_EQ(parent->GetAttributeAt(0), y);
    EXPECT_EQ(parent->DetachAttribute(z), z);
    // The node no longer holds "z", so a second detach finds nothing. Both checks with "z" come
    // before its Delete, which nulls the pointer.
    EXPECT_EQ(parent->DetachAttribute(z), nullptr);
    EXPECT_FALSE(parent->RemoveAttribute(z));
    XMLAttribute::Delete(z);
    EXPECT_TRUE(parent->RemoveAttribute(y));
    EXPECT_EQ(parent->GetAttributeCount(), 0u);

    parent->AppendAttribute("x", "1");
    parent->AppendChild("e", nullptr)->AppendChild("f", nullptr);
    // Counts every level: "c" and "e" below the parent, and "f" below "e".
    EXPECT_EQ(parent->CountDescendants(), 3u);
    parent->RemoveAll();
    // Both counts are unsigned, so a sum of zero from lists this short means that each is empty.
    EXPECT_EQ(parent->GetChildCount() + parent->GetAttributeCount(), 0u);
    XMLNode::Delete(parent);
}

TEST(XMLNode, InsertionAndReplacement)
{
    XMLNode *parent = MakeParent({"a", "c"});
    XMLNode *a = parent->GetChildAt(0);
    XMLNode *c = parent->GetChildAt(1);
    XMLNode *b = XMLNode::Create("b", nullptr);
    EXPECT_EQ(parent->InsertChildBefore(c, b), b);
    // The new child gets the index it was inserted at as its position, while "c" moves on to index
    // 2.
    EXPECT_EQ(b->GetPosition(), 1u);
    EXPECT_EQ(parent->IndexOfChild(c), 2);
    EXPECT_EQ(parent->InsertChildBefore(c, nullptr), nullptr);

    XMLNode *d = XMLNode::Create("d", nullptr);
    EXPECT_EQ(parent->InsertChildAfter(c, d), d);
    EXPECT_EQ(parent->GetLastChild(), d);
    XMLNode *first = XMLNode::Create("first", nullptr);
    XMLNode stranger("s");
    // A reference that is not a child appends.
    EXPECT_EQ(parent->InsertChildBefore(&stranger, first), first);
    EXPECT_EQ(parent->GetLastChild(), first);
    // Four children were there already (a, b, c, d), so the appended one gets position 4.
    EXPECT_EQ(first->GetPosition(), 4u);

    XMLNode *z = XMLNode::Create("z", nullptr);
    // The replacement takes the slot, the parent and position 0 of the child it replaces.
    EXPECT_EQ(parent->ReplaceChild(a, z), z);
    EXPECT_EQ(parent->GetChildAt(0), z);
    EXPECT_EQ(z->GetParent(), parent);
    EXPECT_EQ(z->GetPosition(), 0u);
    // Replacing a child by itself must leave it alive and in place, since it goes on being used
    // below.
    EXPECT_EQ(parent->ReplaceChild(z, z), z);
    // A null replacement returns null but still takes the old child out: five children become
    // four.
    EXPECT_EQ(parent->ReplaceChild(first, nullptr), nullptr);
    EXPECT_EQ(parent->GetChildCount(), 4u);
    XMLNode *appended = XMLNode::Create("appended", nullptr);
    // With no child to replace, the new one is appended, as with an insertion whose reference is
    // not a child.
    EXPECT_EQ(parent->ReplaceChild(nullptr, appended), appended);
    EXPECT_EQ(parent->GetLastChild(), appended);

    const char *order[] = {"z", "b", "c", "d", "appended"};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_STREQ(parent->GetChildAt(i)->GetName().GetBuffer(), order[i]);
    XMLNode::Delete(parent);
}

TEST(XMLNode, DeepCopies)
{
    XMLNode source("root");
    // An attribute with neither name nor value writes nothing as text, but a copy must still keep
    // it as an entry of its own.
    source.AppendAttribute("", "");
    source.AppendAttribute("k", "v");
    XMLNode *child = source.AppendChild("child", nullptr);
    child->AppendChild("leaf", "leaf text")->AppendAttribute("a", "1");
    XMLNode *comment = source.AppendChild("#COMMENT", " note ");
    comment->SetKind(kXMLComment);
    // Text set after the children, as the parser does: the copy keeps both.
    source.SetValue(String("root text"));

    XMLNode copy;
    // The copy already has a child, which must be gone afterwards: the count of two below covers
    // only the source's "child" and comment.
    copy.AppendChild("old", nullptr);
    copy.CopyFrom(&source);
    EXPECT_STREQ(copy.GetName().GetBuffer(), "root");
    EXPECT_STREQ(copy.GetValue(nullptr), "root text");
    ASSERT_EQ(copy.GetAttributeCount(), 2u);
    EXPECT_TRUE(copy.GetAttributeAt(0)->GetName().IsEmpty());
    EXPECT_TRUE(copy.GetAttributeAt(0)->GetValue().IsEmpty());
    ASSERT_EQ(copy.GetChildCount(), 2u);
    EXPECT_EQ(copy.GetChildAt(1)->GetKind(), (u32)kXMLComment);
    EXPECT_EQ(copy.GetChildAt(1)->GetPosition(), 1u);
    const XMLNode *leaf = copy.GetChildAt(0)->GetChildAt(0);
    EXPECT_STREQ(leaf->GetValue(nullptr), "leaf text");
    EXPECT_STREQ(leaf->GetValue("a"), "1");
    // A different address shows that the copy has nodes of its own and shares none of this branch
    // with the source.
    EXPECT_NE(leaf, child->GetChildAt(0));
    EXPECT_EQ(copy.CountDescendants(), source.CountDescendants());

    // CopyContent leaves the children out; a blank-only text is not copied.
    XMLNode blank("b");
    blank.AppendAttribute("x", "1");
    XMLNode target;
    target.CopyContent(&source);
    EXPECT_EQ(target.GetChildCount(), 0u);
    EXPECT_EQ(target.GetAttributeCount(), 2u);

    XMLNode holder("holder");
    XMLNode *copied = holder.AppendChildCopy(&source);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetParent(), &holder);
    // The copied subtree has "child", its "leaf" and the comment below it.
    EXPECT_EQ(copied->CountDescendants(), 3u);
    // The holder's list grows from [copied] to [before, copied], then to [before, after, copied].
    // The replacement swaps the middle one, so the count stays at 3.
    XMLNode *before = holder.InsertChildCopyBefore(copied, &blank);
    EXPECT_EQ(holder.GetChildAt(0), before);
    XMLNode *after = holder.InsertChildCopyAfter(before, child);
    EXPECT_EQ(holder.GetChildAt(1), after);
    XMLNode *replaced = holder.ReplaceChildCopy(after, &blank);
    EXPECT_EQ(holder.GetChildAt(1), replaced);
    EXPECT_EQ(holder.GetChildCount(), 3u);
    holder.SetValue(String("text"));
    // The holder now has text and refuses children. The copy variants get no node from the caller
    // to give back, so an unchanged allocation count proves that no copy is left behind by a
    // refusal.
    u32 live = Memory::GetAllocationCount();
    EXPECT_EQ(holder.AppendChildCopy(&blank), nullptr);
    EXPECT_EQ(holder.InsertChildCopyBefore(nullptr, &blank), nullptr);
    EXPECT_EQ(holder.InsertChildCopyAfter(nullptr, &blank), nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), live);
}

TEST(XMLNode, ExhaustedMemoryLeavesListsAsTheyWere)
{
    XMLNode node("n");
    // Created before the failure is armed, so that the failing allocation is the list's and not
    // the node's.
    XMLNode *child = XMLNode::Create("c", nullptr);
    // The empty list's first block cannot be had: the child stays unattached.
    Memory::FailNextAllocations(1);
    EXPECT_EQ(node.AttachChild(child), nullptr);
    EXPECT_EQ(node.GetChildCount(), 0u);
    EXPECT_EQ(child->GetParent(), nullptr);
    // The failed attempt left both nodes usable, and the same attach succeeds once memory is
    // there.
    EXPECT_EQ(node.AttachChild(child), child);
    // The new node itself cannot be had.
    Memory::FailNextAllocations(1);
    EXPECT_EQ(node.AppendChild("x", nullptr), nullptr);
    EXPECT_EQ(node.GetChildCount(), 1u);
    Memory::FailNextAllocations(1);
    EXPECT_EQ(node.AppendAttribute("x", "1"), nullptr);
    EXPECT_EQ(node.GetAttributeCount(), 0u);
}

TEST(XMLNode, AnAttributeTheListCannotTakeIsNotReturned)
{
    // Each allocation of AppendAttribute fails in turn (the attribute, its texts, the list's
    // block): an attribute is returned only when the node holds it.
    for (u32 skip = 0; skip < 8; ++skip)
    {
        XMLNode node("n");
        // Lets the given number of allocations through and then fails one. With 0 the first one
        // fails; with larger numbers the failure moves on to the later steps, and past the last of
        // them the call succeeds.
        Memory::FailNextAllocations(1, skip);
        XMLAttribute *attribute = node.AppendAttribute("x", "1");
        // Disarms a failure that was not used up, which would otherwise strike a later, unrelated
        // allocation.
        Memory::FailNextAllocations(0);
        if (attribute)
        {
            ASSERT_EQ(node.GetAttributeCount(), 1u) << "skip " << skip;
            EXPECT_EQ(node.GetAttributeAt(0), attribute) << "skip " << skip;
        }
        else
        {
            EXPECT_EQ(node.GetAttributeCount(), 0u) << "skip " << skip;
        }
    }
}

// Freeing takes no stack per level: a chain far deeper than any stack could hold frames for
// goes whole, and the destroy hook hears of every node and attribute once, a node before its
// attributes.
TEST(XMLNode, AnyDepthOfTreeIsFreedWithoutRecursion)
{
    XMLNode *root = XMLNode::Create("root", nullptr);
    ASSERT_NE(root, nullptr);
    XMLNode *last = root;
    for (u32 i = 0; i < 300000 && last; ++i)
        last = last->AppendChild("n", nullptr);
    ASSERT_NE(last, nullptr);
    // Only the addresses are kept, as untyped pointers: after the delete they are compared with
    // the recorded ones and never followed.
    const void *lastNode = last;
    const void *lastParent = last->GetParent();
    const void *rootNode = root;
    const void *attribute = last->AppendAttribute("a", "1");
    ASSERT_NE(attribute, nullptr);
    // A second child of the root makes the tree branch, so freeing has to handle siblings as well
    // as the long chain.
    ASSERT_NE(root->AppendChild("s", nullptr), nullptr);
    // Installed after the tree is built and just before it is deleted, so the record holds this
    // deletion alone.
    XMLDestroyRecorder recorder;
    XMLNode::Delete(root);
    const std::vector<const void *> destroyed = recorder.Stop();
    EXPECT_EQ(root, nullptr);
    // The root, 300000 chained nodes, the sibling "s" and one attribute make 300003.
    ASSERT_EQ(destroyed.size(), 300000u + 3u);
    const auto at = [&](const void *what) { return std::find(destroyed.begin(), destroyed.end(), what); };
    EXPECT_LT(at(lastNode), at(attribute)) << "a node before its attributes";
    EXPECT_NE(at(lastParent), destroyed.end());
    EXPECT_NE(at(rootNode), destroyed.end());
    // A set drops duplicates, so equal sizes mean that nothing was reported twice. Together with
    // the count above, each object was heard of once.
    EXPECT_EQ(std::set<const void *>(destroyed.begin(), destroyed.end()).size(), destroyed.size());
}
