// File-operation records: exact body layouts, round trips through the log
// and the readers, and refusal of short or hostile bodies.
#include "fop_test_util.h"
#include "fileops/fop_int.h"

#include <functional>

using namespace foptest;

namespace {

// The two ids share no byte value, so a reader that swapped or shifted them would fail the
// comparisons.
const uint8_t FID_A[DB_FILE_ID_SIZE] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
	12, 13, 14, 15, 16, 17, 18, 19, 20 };
const uint8_t FID_B[DB_FILE_ID_SIZE] = { 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6,
	0xa7, 0xa8, 0xa9, 0xaa, 0xab, 0xac, 0xad, 0xae, 0xaf, 0xb0, 0xb1, 0xb2,
	0xb3, 0xb4 };

// The size counts the terminating NUL, so "abcd" becomes 5 bytes. The DBT borrows the pointer, and
// the string must outlive it.
DBT
str(const char *s)
{
	DBT d;
	memset(&d, 0, sizeof(d));
	d.data = (void *)s;
	d.size = (uint32_t)strlen(s) + 1;
	return d;
}

// Unlike str(), this adds no terminator: the size is exactly the count passed in. The memory is
// borrowed here too.
DBT
bytes(const void *p, uint32_t n)
{
	DBT d;
	memset(&d, 0, sizeof(d));
	d.data = (void *)p;
	d.size = n;
	return d;
}

std::string
dbts(const DBT &d)
{
	return std::string((const char *)d.data, d.size);
}

// One record kind: how to log it, and the type and body size expected in the log. The order of the
// cases matters, because the later parts of the test pick bodies by index.
struct Written {
	const char *what;
	uint32_t type;
	size_t size;
	std::function<int(ENV *, DB_LSN *)> write;
	// Reads the body back and checks the fields.
	std::function<void(ENV *, const std::string &)> check;
};

} // namespace

TEST(FopRecords, LayoutsAndRoundTrips)
{
	TxnEnv e;
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
	static char page[100];
	memset(page, 'p', sizeof(page));

	const std::vector<Written> cases = {
	    { "create of a four-character name, no directory", 143, 37,
		[](ENV *env, DB_LSN *l) {
			// A body starts with a 16-byte head, and each variable field has a 4-byte length
			// before it. Here that gives 16 + (4 + 5) for the name, 4 for the empty directory, 4
			// for appname and 4 for mode, 37 in all.
			DBT n = str("abcd");
			return __fop_create_write(env, nullptr, l, 0, &n,
			    nullptr, 1, 0600);
		},
		[](ENV *env, const std::string &b) {
			FOP_CREATE_ARGS *a = nullptr;
			ASSERT_EQ(__fop_create_read(env, b.data(),
			    (uint32_t)b.size(), &a), 0);
			EXPECT_EQ(dbts(a->name), std::string("abcd", 5));
			// A null directory is logged as a bare zero length and reads back as size 0.
			EXPECT_EQ(a->dirname.size, 0u);
			EXPECT_EQ(a->appname, 1u);
			EXPECT_EQ(a->mode, 0600u);
			// Logging without a transaction leaves id 0 in the head.
			EXPECT_EQ(a->hdr.txnp->txnid, 0u);
			__os_free(env, a);
		} },
	    { "remove without a file id", 144, 28 + 6,
		[](ENV *env, DB_LSN *l) {
			// 16 for the head, 4 + 6 for the name, 4 for the absent id's length and 4 for appname
			// make 34.
			DBT n = str("gone1");
			return __fop_remove_write(env, nullptr, l, 0, &n,
			    nullptr, 1);
		},
		[](ENV *env, const std::string &b) {
			FOP_REMOVE_ARGS *a = nullptr;
			ASSERT_EQ(__fop_remove_read(env, b.data(),
			    (uint32_t)b.size(), &a), 0);
			EXPECT_EQ(dbts(a->name), std::string("gone1", 6));
			EXPECT_EQ(a->fid.size, 0u);
			EXPECT_EQ(a->appname, 1u);
			__os_free(env, a);
		} },
	    { "write of 100 bytes, one-character name and directory", 145,
		152,
		[](ENV *env, DB_LSN *l) {
			// 16 + (4 + 2) + (4 + 2) + four words for appname, page size, page number and offset +
			// (4 + 100) + 4 for the flag make 152.
			DBT n = str("a"), d = str("d"), p = bytes(page, 100);
			return __fop_write_write(env, nullptr, l, 0, &n, &d,
			    1, 4096, 3, 16, &p, 1);
		},
		[](ENV *env, const std::string &b) {
			FOP_WRITE_ARGS *a = nullptr;
			ASSERT_EQ(__fop_write_read(env, b.data(),
			    (uint32_t)b.size(), &a), 0);
			EXPECT_EQ(dbts(a->dirname), std::string("d", 2));
			EXPECT_EQ(a->pgsize, 4096u);
			EXPECT_EQ(a->pageno, 3u);
			EXPECT_EQ(a->offset, 16u);
			EXPECT_EQ(dbts(a->page), std::string(100, 'p'));
			EXPECT_EQ(a->flag, 1u);
			// The flag is the last word of the body, so it is also read straight from the raw
			// bytes, independently of the reader.
			EXPECT_EQ(__logrec_get32((const uint8_t *)b.data() +
			    b.size() - 4), 1u);
			__os_free(env, a);
		} },
	    { "rename", 146, 36 + 2 + 2 + 20,
		[](ENV *env, DB_LSN *l) {
			// 16 + (4 + 2) + (4 + 2) + 4 for the null directory + (4 + 20) + 4 for appname make
			// 60.
			DBT o = str("o"), n = str("n"),
			    f = bytes(FID_A, DB_FILE_ID_SIZE);
			return __fop_rename_write(env, nullptr, l, 0, &o, &n,
			    nullptr, &f, 1);
		},
		[](ENV *env, const std::string &b) {
			FOP_RENAME_ARGS *a = nullptr;
			ASSERT_EQ(__fop_rename_read(env, b.data(),
			    (uint32_t)b.size(), &a), 0);
			EXPECT_EQ(dbts(a->oldname), std::string("o", 2));
			EXPECT_EQ(dbts(a->newname), std::string("n", 2));
			EXPECT_EQ(dbts(a->fileid), fid_of(FID_A));
			__os_free(env, a);
		} },
	    { "rename without undo, read by the rename reader", 150,
		36 + 2 + 2 + 20,
		[](ENV *env, DB_LSN *l) {
			DBT o = str("o"), n = str("n"),
			    f = bytes(FID_A, DB_FILE_ID_SIZE);
			return __fop_rename_noundo_write(env, nullptr, l, 0,
			    &o, &n, nullptr, &f, 1);
		},
		[](ENV *env, const std::string &b) {
			FOP_RENAME_ARGS *a = nullptr;
			ASSERT_EQ(__fop_rename_read(env, b.data(),
			    (uint32_t)b.size(), &a), 0);
			// One reader serves both rename types, so the type in the head is what tells a caller
			// whether the rename may be undone.
			EXPECT_EQ(a->hdr.type, 150u);
			EXPECT_EQ(dbts(a->newname), std::string("n", 2));
			__os_free(env, a);
		} },
	    { "file remove with two ids and a four-character name", 141,
		81,
		[](ENV *env, DB_LSN *l) {
			// 16 + 24 + 24 for the two ids + (4 + 5) for the name + 4 for appname + 4 for the
			// child id make 81.
			DBT r = bytes(FID_A, 20), t = bytes(FID_B, 20),
			    n = str("abcd");
			return __fop_file_remove_write(env, nullptr, l, 0, &r,
			    &t, &n, 1, 0x80000007);
		},
		[](ENV *env, const std::string &b) {
			FOP_FILE_REMOVE_ARGS *a = nullptr;
			ASSERT_EQ(__fop_file_remove_read(env, b.data(),
			    (uint32_t)b.size(), &a), 0);
			EXPECT_EQ(dbts(a->real_fid), fid_of(FID_A));
			EXPECT_EQ(dbts(a->tmp_fid), fid_of(FID_B));
			EXPECT_EQ(a->child, 0x80000007u);
			__os_free(env, a);
		} },
	};

	std::vector<std::string> bodies;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		DB_LSN lsn = { 0, 0 };
		ASSERT_EQ(c.write(e.env(), &lsn), 0) << e.cap.all_errors();
		std::string body = rec_at(e.dbenv, lsn);
		ASSERT_EQ(body.size(), c.size);
		EXPECT_EQ(__logrec_get32((const uint8_t *)body.data()),
		    c.type);
		// An ASSERT that fails inside the check returns from that lambda alone, and the loop goes
		// on to store the body.
		c.check(e.env(), body);
		bodies.push_back(body);
	}
	// The two renames differ only in their type field.
	std::string r146 = bodies[3], r150 = bodies[4];
	// 0x92 is 146 and 0x96 is 150. Finding them in byte 0 also shows that the log stores the low
	// byte first.
	EXPECT_EQ((uint8_t)r146[0], 0x92);
	EXPECT_EQ((uint8_t)r150[0], 0x96);
	// Both were logged with equal arguments and no transaction, so evening out this one byte must
	// make the bodies identical.
	r150[0] = r146[0];
	EXPECT_EQ(r146, r150);

	// Every cut of every body is refused, not read past its end.
	for (size_t i = 0; i < bodies.size(); ++i)
		for (size_t cut = 0; cut < bodies[i].size(); ++cut) {
			std::string b = bodies[i].substr(0, cut);
			void *a = nullptr;
			// The reader is chosen by record type; both rename types, 146 and 150, fall through to
			// the last branch.
			int ret = cases[i].type == 143 ?
			    __fop_create_read(e.env(), b.data(),
				(uint32_t)cut, (FOP_CREATE_ARGS **)&a) :
			    cases[i].type == 144 ?
			    __fop_remove_read(e.env(), b.data(),
				(uint32_t)cut, (FOP_REMOVE_ARGS **)&a) :
			    cases[i].type == 145 ?
			    __fop_write_read(e.env(), b.data(),
				(uint32_t)cut, (FOP_WRITE_ARGS **)&a) :
			    cases[i].type == 141 ?
			    __fop_file_remove_read(e.env(), b.data(),
				(uint32_t)cut, (FOP_FILE_REMOVE_ARGS **)&a) :
			    __fop_rename_read(e.env(), b.data(),
				(uint32_t)cut, (FOP_RENAME_ARGS **)&a);
			EXPECT_EQ(ret, EINVAL) << cases[i].what << " cut "
			    << cut;
			// A refused body must not hand the caller a pointer that it would then have to free.
			EXPECT_EQ(a, nullptr);
		}
}

TEST(FopRecords, HostileLengthsAreRefused)
{
	TxnEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB_LSN lsn;
	DBT n = str("abcd");
	ASSERT_EQ(__fop_create_write(e.env(), nullptr, &lsn, 0, &n, nullptr,
	    1, 0), 0);
	std::string body = rec_at(e.dbenv, lsn);
	ASSERT_EQ(body.size(), 37u);

	// In this 37-byte body the name length is at 16, the name at 20 to 24 and the directory length
	// at 25. After the name length 17 bytes remain, so 18 is one too many; after the directory
	// length 8 remain, so 13 is too many. 0xffffffff would wrap if added to a 32-bit position: 20
	// plus it gives 19.
	struct { const char *what; size_t off; uint32_t value; } cases[] = {
		{ "name longer than the body", 16, 0xffffffffu },
		{ "name one past the body", 16, 18 },
		{ "directory longer than the rest", 25, 13 },
	};
	for (const auto &c : cases) {
		// Each case damages a fresh copy, so a refusal is due to that one length.
		std::string b = body;
		__logrec_put32((uint8_t *)&b[c.off], c.value);
		FOP_CREATE_ARGS *a = nullptr;
		EXPECT_EQ(__fop_create_read(e.env(), b.data(),
		    (uint32_t)b.size(), &a), EINVAL) << c.what;
		EXPECT_EQ(a, nullptr);
	}
}

TEST(FopRecords, OlderFormsAndTransactionFields)
{
	TxnEnv e;
	ASSERT_EQ(e.open_ret, 0);

	// An older create body: name, appname, mode; no directory.
	std::string b(16, '\0');
	// Appends one word in the log's own byte order, so the body can be built by hand.
	auto put = [&](uint32_t v) {
		char w[4];
		__logrec_put32((uint8_t *)w, v);
		b.append(w, 4);
	};
	__logrec_put32((uint8_t *)&b[0], 143);
	// The length 4 includes the NUL of "abc", which the append below copies as its fourth byte.
	put(4);
	b.append("abc", 4);
	put(1);
	put(0644);
	FOP_CREATE_42_ARGS *a = nullptr;
	ASSERT_EQ(__fop_create_42_read(e.env(), b.data(), (uint32_t)b.size(),
	    &a), 0);
	EXPECT_EQ(dbts(a->name), std::string("abc", 4));
	EXPECT_EQ(a->appname, 1u);
	EXPECT_EQ(a->mode, 0644u);
	__os_free(e.env(), a);

	// In a transaction the head carries its id and previous LSN; a
	// parent with an active child may not log.
	DB_TXN *t = e.begin();
	DB_LSN l1, l2;
	DBT n = str("x");
	ASSERT_EQ(__fop_create_write(e.env(), t, &l1, 0, &n, nullptr, 1, 0),
	    0);
	// The second record of the transaction must point back to the first, which is why l1 is kept.
	ASSERT_EQ(__fop_remove_write(e.env(), t, &l2, 0, &n, nullptr, 1), 0);
	std::string body = rec_at(e.dbenv, l2);
	// The head is type at 0, transaction id at 4, and the file and offset of the previous LSN at 8
	// and 12.
	EXPECT_EQ(__logrec_get32((const uint8_t *)body.data() + 4), t->txnid);
	EXPECT_EQ(__logrec_get32((const uint8_t *)body.data() + 8), l1.file);
	EXPECT_EQ(__logrec_get32((const uint8_t *)body.data() + 12),
	    l1.offset);
	DB_TXN *kid = e.begin(t);
	EXPECT_EQ(__fop_remove_write(e.env(), t, &l2, 0, &n, nullptr, 1),
	    EPERM);
	EXPECT_TRUE(e.cap.has_error("Child transaction is active"));
	// The child is resolved before its parent. The parent's abort then undoes a create of "x",
	// though no such file was ever made, and must still return 0.
	ASSERT_EQ(kid->abort(kid), 0);
	ASSERT_EQ(t->abort(t), 0) << e.cap.all_errors();
}

TEST(FopRecords, BackupNames)
{
	TxnEnv e;
	ASSERT_EQ(e.open_ret, 0);
	char *p = nullptr;
	// Without a transaction the prefix goes on the last path component, and the directory part
	// stays in front. The caller frees the returned name.
	ASSERT_EQ(__db_make_backup_name(e.env(), "data/x.db", nullptr, &p), 0);
	EXPECT_STREQ(p, "data/__db.x.db");
	__os_free(e.env(), p);
	ASSERT_EQ(__db_make_backup_name(e.env(), "x.db", nullptr, &p), 0);
	EXPECT_STREQ(p, "__db.x.db");
	__os_free(e.env(), p);

	DB_TXN *t = e.begin();
	char want[64];
	ASSERT_EQ(__db_make_backup_name(e.env(), "data/x.db", t, &p), 0);
	// With a transaction the hexadecimal id enters the name: id 0x80000001 gives "data/80000001."
	// for a name with a directory, and "__db.80000001." for a plain one.
	snprintf(want, sizeof(want), "data/%x.", t->txnid);
	// rfind with position 0 is a starts-with test; what follows the id is left unchecked.
	EXPECT_EQ(std::string(p).rfind(want, 0), 0u) << p;
	__os_free(e.env(), p);
	ASSERT_EQ(__db_make_backup_name(e.env(), "x.db", t, &p), 0);
	snprintf(want, sizeof(want), "__db.%x.", t->txnid);
	EXPECT_EQ(std::string(p).rfind(want, 0), 0u) << p;
	__os_free(e.env(), p);
	ASSERT_EQ(t->abort(t), 0);
}
