// HUDTree::HitTest over 100 and 1,000 root components (and sizes between and beyond), a tenth
// of them containers with 10 children each, at random points (the boxes shrink as they
// multiply, so that a point lies over about as many at every count); beside it a plain loop
// over the same boxes precomputed in viewport space, choosing the same way (the goal is at most
// 2 times its time per call). The cost should grow no faster than the component count: the
// time per root component should stay flat.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace
{
constexpr u32 kPoints = 1024;

struct Box
{
    f32 minX, minY, maxX, maxY;
    u8 zOrder;
    u32 firstChild;
    u32 childCount;
};

struct Scene
{
    explicit Scene(u32 roots)
    {
        std::mt19937 random(11);
        // Smaller components in a larger HUD: a point lies over about as many boxes at every
        // count, so the counts compare the walk and not the overlap.
        const f32 scale = std::sqrt(100.0f / f32(roots));
        std::uniform_real_distribution<f32> place(-1.0f, 1.0f), extent(0.05f * scale, 0.3f * scale),
            unit(-0.8f, 0.8f);
        std::uniform_int_distribution<int> depth(100, 140);
        for (u32 i = 0; i < roots; ++i)
        {
            const bool container = i % 10 == 0;
            HUDElement *c =
                tree.CreateComponent(container ? kHUDComponentContainer : kHUDComponentButton, nullptr);
            c->position = {place(random), place(random)};
            c->SetSize({extent(random), extent(random)});
            c->SetZOrder(u8(depth(random)));
            if (!container)
                continue;
            for (u32 k = 0; k < 10; ++k)
            {
                HUDElement *child = tree.CreateComponent(kHUDComponentButton, nullptr);
                child->position = {unit(random), unit(random)};
                child->SetSize({0.4f, 0.4f});
                c->AddChild(child);
            }
        }
        tree.SortComponents();
        // The same boxes in viewport space, in the same order.
        for (u32 i = 0; i < tree.GetRootCount(); ++i)
        {
            const HUDElement *c = tree.GetRootAt(i);
            Box box = Bounds(c, nullptr);
            box.firstChild = u32(children.size());
            box.childCount = c->GetChildCount();
            for (u32 k = 0; k < c->GetChildCount(); ++k)
                children.push_back(Bounds(c->GetChildAt(k), c));
            boxes.push_back(box);
        }
        for (u32 i = 0; i < kPoints; ++i)
            points.push_back({place(random), place(random)});
    }
    static Box Bounds(const HUDElement *c, const HUDElement *parent)
    {
        Vector2 low = {c->position.x - c->size.x * 0.5f, c->position.y - c->size.y * 0.5f};
        Vector2 high = {c->position.x + c->size.x * 0.5f, c->position.y + c->size.y * 0.5f};
        if (parent)
        {
            parent->ComputeScreenSpacePoint(low, low, 1.0f);
            parent->ComputeScreenSpacePoint(high, high, 1.0f);
        }
        return {low.x, low.y, high.x, high.y, c->zOrder, 0, 0};
    }
    static s32 Choose(const Box *list, u32 count, const Vector2 &p)
    {
        s32 best = -1;
        for (u32 i = 0; i < count; ++i)
        {
            const Box &b = list[i];
            if (best >= 0 && b.zOrder < list[best].zOrder)
                continue;
            // The four sides tested at once, as HUDTree does: a branch per side is mispredicted
            // on most boxes.
            if ((p.x >= b.minX) & (p.x <= b.maxX) & (p.y >= b.minY) & (p.y <= b.maxY))
                best = s32(i);
        }
        return best;
    }
    s32 PlainHit(const Vector2 &p) const
    {
        const s32 root = Choose(boxes.data(), u32(boxes.size()), p);
        if (root < 0 || !boxes[root].childCount)
            return root;
        const s32 child = Choose(children.data() + boxes[root].firstChild, boxes[root].childCount, p);
        return child < 0 ? root : s32(boxes.size()) + s32(boxes[root].firstChild) + child;
    }

    HUDTree tree;
    std::vector<Box> boxes;
    std::vector<Box> children;
    std::vector<Vector2> points;
};

// 100 and 1,000 are the counts the goal names; the sizes between and beyond show where the
// cost per component settles.
void Sizes(benchmark::internal::Benchmark *b)
{
    for (int roots : {100, 200, 500, 1000, 2000, 5000})
        b->Arg(roots);
}

// Time per root component walked (shown as "n" for nanoseconds): flat when the cost grows
// linearly.
void PerComponent(benchmark::State &state, const Scene &scene)
{
    state.counters["per_root"] = benchmark::Counter(f64(state.iterations()) * f64(scene.boxes.size()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                    benchmark::Counter::OneK::kIs1000);
}

void BM_HitTest(benchmark::State &state)
{
    Scene scene(u32(state.range(0)));
    u32 i = 0, part = 0;
    s32 row = -1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scene.tree.HitTest(scene.points[i], part, row));
        i = (i + 1) & (kPoints - 1);
    }
    state.SetItemsProcessed(state.iterations());
    PerComponent(state, scene);
}
BENCHMARK(BM_HitTest)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

void BM_PlainBoxLoop(benchmark::State &state)
{
    Scene scene(u32(state.range(0)));
    u32 i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scene.PlainHit(scene.points[i]));
        i = (i + 1) & (kPoints - 1);
    }
    state.SetItemsProcessed(state.iterations());
    PerComponent(state, scene);
}
BENCHMARK(BM_PlainBoxLoop)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
} // namespace
