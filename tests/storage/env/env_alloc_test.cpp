// The region allocator: chunk accounting in a shared region laid over a
// heap buffer, and the byte budget of a private region.
#include "env_test_util.h"
#include "env/env_int.h"

#include <map>
#include <random>

using namespace envtest;

namespace {

// A shared-style region of `size' bytes over an aligned heap buffer.
class Region {
public:
	explicit Region(size_t size) : buf_(size / 8 + 1)
	{
		memset(&env_, 0, sizeof(env_));
		memset(&info_, 0, sizeof(info_));
		info_.env = &env_;
		info_.addr = buf_.data();
		info_.mapped.size = size;
		size_ = size;
		__env_region_alloc_init(&info_, size);
	}
	REGINFO *info() { return &info_; }
	REGION_ALLOC_HEAD *head()
	{
		return (REGION_ALLOC_HEAD *)info_.addr;
	}
	size_t size() const { return size_; }

	// (offset, len, ulen) of every chunk, walking the region by length,
	// after checking that the chunks tile the area, that the address list
	// agrees, and that no two free chunks touch.
	std::vector<std::array<uint64_t, 3>> chunks()
	{
		std::vector<std::array<uint64_t, 3>> out;
		uint8_t *base = (uint8_t *)info_.addr;
		uint64_t off = sizeof(REGION_ALLOC_HEAD);
		bool prev_free = false;
		while (off < size_) {
			auto *c = (REGION_ALLOC_CHUNK *)(base + off);
			EXPECT_GT(c->len, 0u);
			EXPECT_EQ(c->len % 8, 0u);
			bool is_free = c->ulen == 0;
			EXPECT_FALSE(prev_free && is_free) << "adjacent free at "
			    << off;
			prev_free = is_free;
			out.push_back({ off, c->len, c->ulen });
			off += c->len;
		}
		EXPECT_EQ(off, size_);
		// The address list visits the same chunks in the same order.
		ALLOC_SH_HEAD *q = &head()->addrq;
		size_t i = 0;
		for (int64_t o = q->first; o != -1; ++i) {
			auto *l = (ALLOC_SH_LINK *)((uint8_t *)q + o);
			if (i < out.size()) {
				EXPECT_EQ((uint64_t)((uint8_t *)l - base),
				    out[i][0]);
			}
			q = (ALLOC_SH_HEAD *)l;
			o = l->next;
		}
		EXPECT_EQ(i, out.size());
		return out;
	}
	size_t free_chunks()
	{
		size_t n = 0;
		for (auto &c : chunks())
			n += c[2] == 0;
		return n;
	}
	void *alloc(size_t n)
	{
		void *p;
		return __env_region_alloc(&info_, n, &p) == 0 ? p : nullptr;
	}
	void free(void *p) { __env_region_free(&info_, p); }

private:
	std::vector<uint64_t> buf_;
	ENV env_;
	REGINFO info_;
	size_t size_;
};

const size_t S = 64 * 1024;
const size_t HEAD = sizeof(REGION_ALLOC_HEAD);

TEST(RegionAlloc, SizeOfOneRequest)
{
	struct { size_t n, total; } cases[] = {
		{ 0, 56 }, { 1, 56 }, { 7, 56 }, { 8, 64 }, { 112, 168 },
		{ 1000, 1056 },
	};
	for (auto &c : cases)
		EXPECT_EQ(__env_region_alloc_size(c.n), c.total) << c.n;
	EXPECT_EQ(__env_region_alloc_overhead(nullptr), 48u);
}

TEST(RegionAlloc, FreshRegionIsOneFreeChunk)
{
	Region r(S);
	auto c = r.chunks();
	ASSERT_EQ(c.size(), 1u);
	EXPECT_EQ(c[0][1], S - HEAD);
	EXPECT_EQ(c[0][2], 0u);
}

TEST(RegionAlloc, ZeroByteRequestTakesFiftySixBytes)
{
	Region r(S);
	uint8_t *p = (uint8_t *)r.alloc(0);
	ASSERT_NE(p, nullptr);
	auto c = r.chunks();
	ASSERT_EQ(c.size(), 2u);
	EXPECT_EQ(c[0][1], 56u);
	EXPECT_EQ(c[1][1], S - HEAD - 56);
	EXPECT_EQ(r.head()->pow2_size[0], 1u);
	EXPECT_EQ(r.head()->success, 1u);
}

// The remainder of the first allocation is split off unless it is 112
// bytes or less.
TEST(RegionAlloc, SplitThreshold)
{
	struct { size_t n; size_t chunks; } cases[] = {
		{ 1000, 2 },
		{ S - HEAD - 56 - 113 - 8, 2 },	/* remainder 120: split */
		{ S - HEAD - 56 - 112, 1 },	/* remainder 112: whole */
		{ S - HEAD - 56, 1 },		/* exact fit */
	};
	for (auto &c : cases) {
		Region r(S);
		ASSERT_NE(r.alloc(c.n), nullptr) << c.n;
		auto ch = r.chunks();
		EXPECT_EQ(ch.size(), c.chunks) << c.n;
		if (c.chunks == 2) {
			EXPECT_EQ(ch[1][1], S - HEAD -
			    __env_region_alloc_size(c.n)) << c.n;
		} else {
			EXPECT_EQ(ch[0][1], S - HEAD) << c.n;
		}
	}
}

TEST(RegionAlloc, AdjacentFreesMergeInEitherOrder)
{
	for (int order = 0; order < 2; ++order) {
		Region r(S);
		void *a = r.alloc(100), *b = r.alloc(200), *c = r.alloc(300);
		ASSERT_TRUE(a && b && c);
		if (order == 0) {
			r.free(a);
			r.free(b);
		} else {
			r.free(b);
			r.free(a);
		}
		auto ch = r.chunks();
		ASSERT_EQ(ch.size(), 3u);
		EXPECT_EQ(ch[0][2], 0u);
		EXPECT_EQ(ch[0][1], __env_region_alloc_size(100) +
		    __env_region_alloc_size(200));
		r.free(c);
		ch = r.chunks();
		ASSERT_EQ(ch.size(), 1u);
		EXPECT_EQ(ch[0][1], S - HEAD);
		EXPECT_EQ(r.head()->freed, 3u);
	}
}

TEST(RegionAlloc, FreedMemoryReadsFreedByte)
{
	Region r(S);
	uint8_t *a = (uint8_t *)r.alloc(64);
	void *b = r.alloc(64);
	ASSERT_TRUE(a && b);
	memset(a, 'x', 64);
	r.free(a);
	for (int i = 0; i < 64; ++i)
		ASSERT_EQ(a[i], FREED_BYTE) << i;
}

TEST(RegionAlloc, OversizeFailsAndLeavesRegionUnchanged)
{
	Region r(S);
	void *a = r.alloc(1000);
	ASSERT_NE(a, nullptr);
	auto before = r.chunks();
	void *p = (void *)1;
	EXPECT_EQ(__env_region_alloc(r.info(), S, &p), ENOMEM);
	EXPECT_EQ(p, nullptr);
	EXPECT_EQ(r.chunks(), before);
	EXPECT_EQ(r.head()->failure, 1u);
}

TEST(RegionAlloc, LargeRequestIsClassTen)
{
	Region r(4 * 1024 * 1024);
	ASSERT_NE(r.alloc(2 * 1024 * 1024), nullptr);
	EXPECT_EQ(r.head()->pow2_size[10], 1u);
	ASSERT_NE(r.alloc(600 * 1024), nullptr);
	EXPECT_EQ(r.head()->pow2_size[10], 2u);
}

// The smallest fitting chunk of the first list that has one is taken.
TEST(RegionAlloc, BestFitWithinClass)
{
	Region r(S);
	void *big = r.alloc(900), *s1 = r.alloc(8), *mid = r.alloc(500),
	     *s2 = r.alloc(8);
	ASSERT_TRUE(big && s1 && mid && s2);
	r.free(big);
	r.free(mid);
	// 400 bytes fit both holes; the 500-byte hole is the smaller.
	void *p = r.alloc(400);
	EXPECT_EQ(p, mid);
}

// A 0-byte block is still in use: freeing its neighbours must not merge
// it into their free space.
TEST(RegionAlloc, ZeroByteBlockSurvivesNeighbourFrees)
{
	Region r(S);
	void *a = r.alloc(100), *z = r.alloc(0), *b = r.alloc(100);
	ASSERT_TRUE(a && z && b);
	r.free(a);
	r.free(b);
	auto ch = r.chunks();
	ASSERT_EQ(ch.size(), 3u);
	EXPECT_NE(ch[1][2], 0u);
	r.free(z);
	EXPECT_EQ(r.chunks().size(), 1u);
}

TEST(RegionAllocDeath, GuardByteOverwriteTrips)
{
	Region r(S);
	uint8_t *p = (uint8_t *)r.alloc(10);
	ASSERT_NE(p, nullptr);
	p[10] = 'x';
	EXPECT_DEATH(r.free(p), "GUARD_BYTE");
}

// Random allocations and frees against a model of what is allocated:
// contents survive, the region tiles, and freeing everything gives back
// the single chunk.
TEST(RegionAlloc, RandomAgainstModel)
{
	Region r(256 * 1024);
	std::mt19937 rng(12345);
	std::map<uint8_t *, std::pair<size_t, uint8_t>> live;

	for (int step = 0; step < 4000; ++step) {
		if (live.empty() || rng() % 3 != 0) {
			size_t n = rng() % 3 == 0 ? rng() % 4000 : rng() % 200;
			uint8_t *p = (uint8_t *)r.alloc(n);
			if (p == nullptr)
				continue;
			uint8_t fill = (uint8_t)rng();
			memset(p, fill, n);
			ASSERT_TRUE(live.emplace(p, std::make_pair(n, fill))
			    .second);
		} else {
			auto it = live.begin();
			std::advance(it, rng() % live.size());
			for (size_t i = 0; i < it->second.first; ++i)
				ASSERT_EQ(it->first[i], it->second.second);
			r.free(it->first);
			live.erase(it);
		}
		if (step % 100 == 0)
			(void)r.chunks();
	}
	for (auto &e : live)
		r.free(e.first);
	auto ch = r.chunks();
	ASSERT_EQ(ch.size(), 1u);
	EXPECT_EQ(ch[0][1], r.size() - HEAD);
}

TEST(RegionAlloc, PrivateBudget)
{
	ENV env;
	REGINFO info;
	void *a, *b;

	memset(&env, 0, sizeof(env));
	memset(&info, 0, sizeof(info));
	env.flags = ENV_PRIVATE;
	info.env = &env;
	info.max_alloc = 1000;
	info.allocated = 999;
	ASSERT_EQ(__env_region_alloc(&info, 5000, &a), 0);
	/* A 24-byte header (length and list links), the bytes, a guard. */
	EXPECT_EQ(info.allocated, 999u + 24 + 5000 + 1);
	EXPECT_EQ(__env_region_alloc(&info, 1, &b), ENOMEM);
	__env_region_free(&info, a);
	EXPECT_EQ(info.allocated, 999u);
}

// The blocks a private region's subsystems left are freed with it (a
// close after a panic leaves some); the rest of the list stays whole as
// blocks come and go.
TEST(RegionAlloc, PrivateBlocksLeftAreFreedAtDetach)
{
	ENV env;
	REGINFO info;
	void *p[5];

	memset(&env, 0, sizeof(env));
	memset(&info, 0, sizeof(info));
	env.flags = ENV_PRIVATE;
	info.env = &env;
	info.max_alloc = 1 << 20;
	for (size_t i = 0; i < 5; ++i)
		ASSERT_EQ(__env_region_alloc(&info, 100 * (i + 1), &p[i]), 0);
	__env_region_free(&info, p[0]);
	__env_region_free(&info, p[2]);
	__env_region_free(&info, p[4]);
	EXPECT_EQ(info.allocated, (24u + 201) + (24u + 401));
	__env_region_free_private(&info);
	EXPECT_EQ(info.allocated, 0u);
	EXPECT_EQ(info.priv_blocks, nullptr);
}

TEST(RegionAlloc, StatisticsText)
{
	Captured cap;
	Env dbenv(&cap);
	std::vector<uint64_t> buf(S / 8);
	REGINFO info;

	memset(&info, 0, sizeof(info));
	info.env = dbenv.env();
	info.addr = buf.data();
	info.mapped.size = S;
	__env_region_alloc_init(&info, S);
	void *p;
	ASSERT_EQ(__env_region_alloc(&info, 10, &p), 0);
	__env_region_free(&info, p);

	__env_region_alloc_stats_print(&info, DB_STAT_EVERYTHING);
	ASSERT_EQ(cap.messages.size(), 13u);
	EXPECT_EQ(cap.messages[0], "Region allocations: 1 allocations, "
	    "0 failures, 1 frees, 1 longest");
	EXPECT_EQ(cap.messages[1], "Allocations by power-of-two sizes:");
	EXPECT_EQ(cap.messages[2], "  1KB\t1");
	EXPECT_EQ(cap.messages[3], "  2KB\t0");
	EXPECT_EQ(cap.messages[12], "1024KB\t0");
}

} // namespace
