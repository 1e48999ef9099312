// Lock lists: encoding, re-acquiring, and the rejection of damaged lists.
#include "lock_test_util.h"

using namespace locktest;

namespace {

// Checks the byte form of a lock list by encoding objects, reading the result back, locking from
// it, damaging it and printing it. A list is a little-endian 32-bit group count, then for each
// group a 16-bit count P of further pages, a 16-bit object size S, the object padded to four bytes
// and P page numbers of four bytes. Objects that differ only in page number share a group. The
// tests build objects with page() or from plain strings, pass them through encode() and free the
// returned data themselves.
uint32_t
le32(const uint8_t *p)
{
	return ((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
	    (uint32_t)p[3] << 24);
}

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters; widened
// to 32 bits like le32.
uint32_t
le16(const uint8_t *p)
{
	return ((uint32_t)p[0] | (uint32_t)p[1] << 8);
}

// Encode a list of objects; the caller frees list.data.
DBT
encode(ENV *env, std::vector<std::string> &objs)
{
	// The items point into the strings of objs, so objs must stay alive and unchanged until the
	// encoder returns.
	DBT list, *items;
	memset(&list, 0, sizeof(list));
	// One spare element keeps the allocation from being empty when objs is. The checks here are
	// EXPECT because ASSERT cannot be used in a function that returns a value.
	EXPECT_EQ(__os_calloc(env, objs.size() + 1, sizeof(DBT), &items), 0);
	for (size_t i = 0; i < objs.size(); ++i)
		items[i] = dbt_of(&objs[i][0], (uint32_t)objs[i].size());
	list.data = items;
	// On input the size is that of the DBT array in bytes; after the call data and size describe
	// the encoded list instead.
	list.size = (uint32_t)(objs.size() * sizeof(DBT));
	EXPECT_EQ(__lock_list_encode(env, &list, (uint32_t)objs.size()), 0);
	return (list);
}

// The raw bytes of a page lock object, 28 of them. The length is passed explicitly because the
// bytes may include zeros.
std::string
page(db_pgno_t pgno, uint8_t file, uint32_t type = DB_PAGE_LOCK)
{
	DB_LOCK_ILOCK l = ilock(pgno, file, type);
	return (std::string((const char *)&l, sizeof(l)));
}

TEST(LockList, EncodedLayouts)
{
	// The sizes are written as sums of their parts: three pages of one file take 4 for the group
	// count, 4 for P and S, 28 for the first object and 8 for the two further page numbers, 44 in
	// all. A different file or lock type starts a new group, and page groups come first even when
	// an opaque object was given first.
	struct Case {
		const char *name;
		std::vector<std::string> objs;
		uint32_t size;		// Encoded length.
		std::vector<std::pair<uint32_t, uint32_t>> groups;  // (P, S)
	} cases[] = {
		{"three pages of one file", {page(7, 1), page(9, 1), page(12, 1)},
		    4 + 4 + 28 + 8, {{2, 28}}},
		{"two files", {page(7, 1), page(9, 2)}, 4 + 2 * 32, {{0, 28}, {0, 28}}},
		{"page and record", {page(7, 1), page(7, 1, DB_RECORD_LOCK)},
		    4 + 2 * 32, {{0, 28}, {0, 28}}},
		{"one object, no padding", {"abcde"}, 8 + 5, {{0, 5}}},
		{"opaque objects padded", {"abcde", "xy"}, 4 + 12 + 8,
		    {{0, 5}, {0, 2}}},
		{"pages before opaque", {"zz", page(3, 1), page(4, 1)},
		    4 + 36 + 8, {{1, 28}, {0, 2}}},
	};
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	for (Case &c : cases) {
		SCOPED_TRACE(c.name);
		DBT list = encode(e.env(), c.objs);
		const uint8_t *p = (const uint8_t *)list.data;
		ASSERT_EQ(list.size, c.size);
		ASSERT_EQ(le32(p), c.groups.size());
		size_t off = 4;
		for (auto &g : c.groups) {
			EXPECT_EQ(le16(p + off), g.first);
			EXPECT_EQ(le16(p + off + 2), g.second);
			// With P = 2 and S = 28 this steps 4 + 28 + 8 = 40 bytes; S = 5 is rounded up to 8. A
			// lone object is stored without padding, so the step may pass the end of the list, but
			// nothing is read after the last group.
			off += 4 + ((g.second + 3) & ~3u) + 4 * g.first;
		}
		__os_free(e.env(), list.data);
	}
}

// P has 16 bits and does not count the group's first page, so one group holds 65536 pages. The
// 65537th page opens a second group with P = 0.
TEST(LockList, GroupsHoldAtMost65535FurtherPages)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	std::vector<std::string> objs;
	for (uint32_t i = 0; i < 65537; ++i)
		objs.push_back(page(i, 1));
	DBT list = encode(e.env(), objs);
	const uint8_t *p = (const uint8_t *)list.data;
	ASSERT_EQ(le32(p), 2u);
	EXPECT_EQ(le16(p + 4), 65535u);
	size_t second = 4 + 4 + 28 + 4 * 65535;
	EXPECT_EQ(le16(p + second), 0u);
	EXPECT_EQ(list.size, second + 4 + 28);
	__os_free(e.env(), list.data);
}

TEST(LockList, EmptyListEncodesAndAcquiresNothing)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	DBT list;
	memset(&list, 0, sizeof(list));
	EXPECT_EQ(__lock_list_encode(e.env(), &list, 0), 0);
	EXPECT_EQ(list.size, 0u);
	EXPECT_EQ(__lock_acquire_list(e.env(), e.locker(e.id()), 0,
	    DB_LOCK_WRITE, &list), 0);
}

// Re-acquiring locks every page, leaves the bytes unchanged, and a second
// locker then conflicts on each of them.
TEST(LockList, RoundTrip)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	std::vector<std::string> objs = {page(7, 1), page(9, 1), page(12, 1),
	    "opaque"};
	DBT list = encode(e.env(), objs);
	std::string before((const char *)list.data, list.size);
	DB_LOCKER *lk = e.locker(e.id());
	ASSERT_EQ(__lock_acquire_list(e.env(), lk, 0, DB_LOCK_WRITE, &list), 0);
	EXPECT_EQ(std::string((const char *)list.data, list.size), before);
	EXPECT_EQ(lk->nlocks, 4u);
	EXPECT_EQ(lk->nwritelocks, 4u);
	uint32_t other = e.id();
	for (auto &o : objs) {
		DBT d = dbt_of(&o[0], (uint32_t)o.size());
		// Without DB_LOCK_NOWAIT the conflicting request would block, and no other thread is there
		// to release the locks.
		DB_LOCK l;
		EXPECT_EQ(e->lock_get(e.dbenv(), other, DB_LOCK_NOWAIT, &d,
		    DB_LOCK_READ, &l), DB_LOCK_NOTGRANTED);
	}
	// Put-read on the holder gives back the same groups (the order of the
	// pages within a group is free).
	DBT again;
	memset(&again, 0, sizeof(again));
	DB_LOCKREQ req;
	memset(&req, 0, sizeof(req));
	req.op = DB_LOCK_OP_PUT_READ;
	req.obj = &again;
	ASSERT_EQ(__lock_vec_apply(e.env(), lk, 0, &req, 1, nullptr), 0);
	ASSERT_EQ(again.size, list.size);
	// The first eight bytes are the group count and the first group's P and S, which do not depend
	// on page order.
	EXPECT_EQ(memcmp(again.data, list.data, 8), 0);
	EXPECT_EQ(lk->nlocks, 4u);
	__os_free(e.env(), again.data);
	__os_free(e.env(), list.data);
}

// Every damaged list is refused before a lock is taken; none is read past
// its end (the sanitizer build checks that).
TEST(LockList, DamagedListsAreRefused)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	std::vector<std::string> objs = {page(7, 1), page(9, 1), "opaque"};
	DBT good = encode(e.env(), objs);
	std::string bytes((const char *)good.data, good.size);
	__os_free(e.env(), good.data);

	auto set16 = [](std::string &s, size_t off, uint32_t v) {
		s[off] = (char)(v & 0xff);
		s[off + 1] = (char)(v >> 8);
	};
	auto set32 = [](std::string &s, size_t off, uint32_t v) {
		for (int i = 0; i < 4; ++i)
			s[off + i] = (char)(v >> (8 * i));
	};
	std::vector<std::pair<std::string, std::string>> bad;
	// The intact list is 52 bytes. A cut to 50 loses just the final padding and is valid, while a
	// cut to 51 leaves half of it and is refused. Length 0 is left out because an empty list is
	// accepted.
	for (size_t n = 1; n < bytes.size(); ++n)
		if (n != bytes.size() - 2)	// "opaque" pads 6 to 8 bytes.
			bad.push_back({"cut to " + std::to_string(n),
			    bytes.substr(0, n)});
	std::string s = bytes;
	set32(s, 0, 0xffffffff);
	bad.push_back({"huge group count", s});
	s = bytes;
	set32(s, 0, 3);
	bad.push_back({"one group too many", s});
	s = bytes;
	set16(s, 4, 0xffff);
	bad.push_back({"huge page count", s});
	s = bytes;
	set16(s, 6, 0xffff);
	bad.push_back({"huge object size", s});
	s = bytes + std::string(8, '\0');
	bad.push_back({"trailing bytes", s});
	// The lengths add up here: one group, P = 1, S = 2 padded to four, and one page number make
	// exactly 16 bytes. What remains to refuse is an object too short to have its page number
	// replaced.
	std::string tiny(4 + 4 + 4 + 4, '\0');
	set32(tiny, 0, 1);
	set16(tiny, 4, 1);
	set16(tiny, 6, 2);
	bad.push_back({"pages of an object shorter than a page number", tiny});

	DB_LOCKER *lk = e.locker(e.id());
	for (auto &c : bad) {
		SCOPED_TRACE(c.first);
		// A heap copy of exactly the damaged length lets the sanitizer catch a read even one byte
		// past the end.
		std::vector<uint8_t> buf(c.second.begin(), c.second.end());
		DBT list = dbt_of(buf.data(), (uint32_t)buf.size());
		// Cleared for each case, or the message left by an earlier one would satisfy the check
		// below.
		e.cap.errors.clear();
		EXPECT_EQ(__lock_acquire_list(e.env(), lk, 0, DB_LOCK_WRITE,
		    &list), EINVAL);
		EXPECT_TRUE(e.cap.has_error("Lock list is damaged at byte"));
		EXPECT_EQ(__lock_list_print(e.env(), &list), EINVAL);
		EXPECT_EQ(lk->nlocks, 0u);
	}
	// The list itself, and with its last padding cut, is accepted.
	for (size_t n : {bytes.size(), bytes.size() - 2}) {
		std::vector<uint8_t> buf(bytes.begin(), bytes.begin() + n);
		DBT list = dbt_of(buf.data(), (uint32_t)buf.size());
		EXPECT_EQ(__lock_acquire_list(e.env(), lk, 0, DB_LOCK_WRITE,
		    &list), 0);
	}
	// Three, not six: the second pass asks for the same objects in the same mode for the same
	// locker, which adds nothing to its count.
	EXPECT_EQ(lk->nlocks, 3u);
}

TEST(LockList, PrintNamesUnregisteredFilesByTheirId)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	std::vector<std::string> objs = {page(7, 1), page(9, 1)};
	DBT list = encode(e.env(), objs);
	testing::internal::CaptureStdout();
	EXPECT_EQ(__lock_list_print(e.env(), &list), 0);
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out, "\t(1 2 3 4 5) 7 9\n");
	__os_free(e.env(), list.data);
}

}  // namespace

#include "dbreg/dbreg.h"
#include "dbreg/dbreg_int.h"

namespace {

// The name field is 25 characters wide: the eight of "a.db.sub" are padded with spaces on both
// sides, and the long file name is cut before its database name is reached.
TEST(LockList, PrintCutsRegisteredNamesToTheirField)
{
	LockEnv e;
	ASSERT_EQ(e.open(nullptr, DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
	    DB_THREAD), 0);
	struct {
		const char *file, *db;
		uint8_t tag;
		const char *field;
	} cases[] = {
		{"a.db", "sub", 1, "          a.db.sub       "},
		{"a-very-long-file-name-that-goes-on.db", "x", 2,
		    "a-very-long-file-name-tha"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.file);
		std::vector<std::string> objs = {page(7, c.tag)};
		// Built with the same tag as the page in objs, so the name is registered under the file id
		// that the encoded list carries. The registration has to precede the print, which looks
		// the name up.
		DB_LOCK_ILOCK pl = ilock(7, c.tag);
		FNAME *fnp = nullptr;
		ASSERT_EQ(__dbreg_fname_create(e.env(), c.file, c.db, DB_BTREE,
		    0, pl.fileid, 0, 0, &fnp), 0);
		ASSERT_EQ(__dbreg_set_fileid(e.env(), fnp, nullptr, c.tag, 0), 0);
		DBT list = encode(e.env(), objs);
		testing::internal::CaptureStdout();
		EXPECT_EQ(__lock_list_print(e.env(), &list), 0);
		EXPECT_EQ(testing::internal::GetCapturedStdout(),
		    std::string("\t") + c.field + " 7\n");
		__os_free(e.env(), list.data);
	}
}

}  // namespace
