// The generic records' bytes: golden bodies, the writers' durability and
// file ids, the little-endian free-page list, and readers that refuse
// every body that ends inside a field.
#include "db_test_util.h"

using namespace dbtest;

namespace {

// Reads the whole log front to back and collects the first word of each record, which is its type.
// The walk starts with DB_FIRST, moves on with DB_NEXT and stops at the first nonzero return, so
// the end of the log and a failed read look the same here. Callers compare the size before and
// after a write, or look at the last entry.
std::vector<uint32_t>
logged_types(PageEnv &e)
{
	std::vector<uint32_t> v;
	DB_LOGC *c = nullptr;
	EXPECT_EQ(e.dbenv->log_cursor(e.dbenv.get(), &c, 0), 0);
	DB_LSN lsn;
	DBT d;
	memset(&d, 0, sizeof(d));
	for (uint32_t fl = DB_FIRST; c->get(c, &lsn, &d, fl) == 0;
	    fl = DB_NEXT)
		v.push_back(__logrec_get32((const uint8_t *)d.data));
	(void)c->close(c, 0);
	return v;
}

// The reference-count change that two tests share. The golden test encodes it as it stands; the
// writer test first replaces fileid and lsn with what the handle and the caller supply.
DB_OVREF_ARGS
ovref_args()
{
	DB_OVREF_ARGS a;
	memset(&a, 0, sizeof(a));
	a.fileid = 0;
	a.pgno = 5;
	a.adjust = -1;
	a.lsn = {1, 100};
	return a;
}

} // namespace

TEST(DbRec, OvrefBodyIsGoldenAndPadsToTheCipherBlock)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB_OVREF_ARGS a = ovref_args();
	// The expected bytes are nine little-endian words, 36 bytes: type 44 (2C), the transaction id
	// with its top bit set, previous LSN 1/28 (1C), file id 0, page 5, adjust -1 as FF FF FF FF,
	// and LSN 1/100 (64).
	std::string b = body_of(e.env(), __db_ovref_desc, a, DB___db_ovref,
	    0x80000001, {1, 28});
	EXPECT_EQ(hex(b), "2C 00 00 00 01 00 00 80 01 00 00 00 1C 00 00 00 "
	    "00 00 00 00 05 00 00 00 FF FF FF FF 01 00 00 00 64 00 00 00");

	DB_OVREF_ARGS *r = nullptr;
	// The reader hands back an allocated structure, which the test must release with __os_free.
	ASSERT_EQ(__db_ovref_read(e.env(), b.data(), (uint32_t)b.size(), &r),
	    0);
	EXPECT_EQ(r->hdr.txnp->txnid, 0x80000001u);
	EXPECT_EQ(r->pgno, 5u);
	EXPECT_EQ(r->adjust, -1);
	EXPECT_EQ(r->lsn.offset, 100u);
	__os_free(e.env(), r);

	// With a password the same 36 bytes are filled with zeros to the next multiple of 16, which is
	// 48, so 12 bytes follow the unchanged body. The cksum body is only the 16-byte head, already
	// a whole block, and gains nothing.
	PageEnv enc("secret");
	ASSERT_EQ(enc.open_ret, 0) << enc.cap.all_errors();
	std::string p = body_of(enc.env(), __db_ovref_desc, a, DB___db_ovref,
	    0x80000001, {1, 28});
	ASSERT_EQ(p.size(), 48u);
	EXPECT_EQ(p.substr(0, 36), b);
	EXPECT_EQ(p.substr(36), std::string(12, '\0'));
	DB_CKSUM_ARGS c;
	memset(&c, 0, sizeof(c));
	EXPECT_EQ(body_of(enc.env(), __db_cksum_desc, c, DB___db_cksum).size(),
	    16u);
}

// The writers take the file id from the handle's registry entry; a
// handle that is not durable logs nothing outside a transaction and only
// the flagged copy inside one.
TEST(DbRec, WritersUseTheHandlesIdAndItsDurability)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	// The last argument, 7, is the file id that must turn up in the records. The writers are given
	// only the handle, so a 7 in the log can come from nowhere else.
	Db d(e, "a.db", 512, 0, 7);
	DB_LSN lsn, page_lsn = {0, 0};
	ASSERT_EQ(__db_ovref_write(d.dbp, NULL, &lsn, 0, 5, -1, &page_lsn),
	    0);
	DB_OVREF_ARGS a = ovref_args();
	a.fileid = 7;
	a.lsn = page_lsn;
	EXPECT_EQ(record_at(e, lsn),
	    body_of(e.env(), __db_ovref_desc, a, DB___db_ovref));

	// An addrem insert without a header: length 0 at 36, the data's at 40.
	DBT data = dbt_of("xyz");
	ASSERT_EQ(__db_addrem_write(d.dbp, NULL, &lsn, 0, DB_ITEM_ADD, 2, 0,
	    8, NULL, &data, &page_lsn), 0);
	// The size adds up as a 16-byte head, five words (20), two length words (8), the three bytes
	// of "xyz" and the page LSN (8), which makes 55. Items are stored without alignment, so the
	// LSN starts at offset 47.
	std::string r = record_at(e, lsn);
	ASSERT_EQ(r.size(), 55u);
	EXPECT_EQ(__logrec_get32((const uint8_t *)r.data() + 36), 0u);
	EXPECT_EQ(__logrec_get32((const uint8_t *)r.data() + 40), 3u);

	// From here on the handle is not durable. The 9/9 in kept is a marker: a write outside a
	// transaction must succeed, leave it in place and add no record to the log.
	d.dbp->flags |= DB_AM_NOT_DURABLE;
	size_t before = logged_types(e).size();
	DB_LSN kept = {9, 9};
	ASSERT_EQ(__db_addrem_write(d.dbp, NULL, &kept, 0, DB_ITEM_ADD, 2, 0,
	    8, NULL, &data, &page_lsn), 0);
	EXPECT_EQ(kept.file, 9u);
	EXPECT_EQ(logged_types(e).size(), before);

	// Inside a transaction the caller gets LSN 0/1 instead of a log position. The record kept in
	// memory follows its list entry, hence logs + 1, and has the plain type 41; the copy in the
	// log has the top bit added, 0x80000029, where 0x29 is 41.
	DB_TXN *t = e.begin();
	ASSERT_EQ(__db_addrem_write(d.dbp, t, &kept, 0, DB_ITEM_ADD, 2, 0, 8,
	    NULL, &data, &page_lsn), 0);
	EXPECT_TRUE(kept.file == 0 && kept.offset == 1);
	ASSERT_NE(t->logs, nullptr);
	EXPECT_EQ(__logrec_get32((const uint8_t *)(t->logs + 1)), 41u);
	EXPECT_EQ(logged_types(e).back(), 0x80000029u);
	EXPECT_EQ(t->abort(t), 0) << e.cap.all_errors();
}

// Free-page lists are little-endian entries (pgno, next, LSN) and are
// read back in host order.
TEST(DbRec, TruncListIsLittleEndian)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "a.db");
	// Each entry takes 16 bytes, so the list's length word at offset 52 reads 32 (20 in hex). The
	// offset 0x200 shows the byte order, as it must be stored as 00 02 00 00.
	DB_PGLIST_ENTRY list[2] = { { 7, 8, {1, 0x200} }, { 8, 0, {2, 3} } };
	DB_LSN lsn, meta_lsn = {1, 28};
	ASSERT_EQ(__db_pg_trunc_write(d.dbp, NULL, &lsn, 0, 0, &meta_lsn, 0,
	    NULL, 7, 9, list, 2), 0);
	std::string r = record_at(e, lsn);
	ASSERT_EQ(r.size(), 56u + 32);
	EXPECT_EQ(hex(r.substr(52)), "20 00 00 00 07 00 00 00 08 00 00 00 "
	    "01 00 00 00 00 02 00 00 08 00 00 00 00 00 00 00 02 00 00 00 "
	    "03 00 00 00");
	DB_PG_TRUNC_ARGS *a = nullptr;
	ASSERT_EQ(__db_pg_trunc_read(e.env(), r.data(), (uint32_t)r.size(),
	    &a), 0);
	DB_PGLIST_ENTRY *lp = nullptr;
	uint32_t n = 0;
	ASSERT_EQ(__db_pglist_decode(e.env(), &a->list, &lp, &n), 0);
	ASSERT_EQ(n, 2u);
	EXPECT_EQ(lp[0].lsn.offset, 0x200u);
	EXPECT_EQ(lp[1].pgno, 8u);
	__os_free(e.env(), lp);
	// Cleared because the array was just released: if the refused decode below leaves lp alone,
	// the free after it must not see the old pointer.
	lp = nullptr;
	// A list that is not whole entries is a damaged record.
	a->list.size = 20;
	// 20 bytes are one entry of 16 and a rest of 4, so the decoder must refuse the list rather
	// than round it down.
	EXPECT_EQ(__db_pglist_decode(e.env(), &a->list, &lp, &n), EINVAL);
	__os_free(e.env(), lp);
	__os_free(e.env(), a);
}

// Every reader accepts its whole body and refuses every shorter one, and
// a stored length that runs past the body.
TEST(DbRec, ReadersRefuseBodiesThatEndInsideAField)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	// Each row holds a descriptor, the size of its body when the items are empty, and the offset
	// of one length word, or 0 where the record has no item. For addrem, 16 + 20 + 4 + 4 + 8 gives
	// 52, and the second item's length is at 16 + 20 + 4 = 40.
	const ReaderCase cases[] = {
		{ &__db_addrem_desc, 52, 40 },
		{ &__db_big_desc, 64, 36 },
		{ &__db_ovref_desc, 36, 0 },
		{ &__db_relink_42_desc, 60, 0 },
		{ &__db_debug_desc, 36, 16 },
		{ &__db_noop_desc, 32, 0 },
		{ &__db_pg_alloc_desc, 56, 0 },
		{ &__db_pg_alloc_42_desc, 52, 0 },
		{ &__db_pg_free_desc, 48, 36 },
		{ &__db_pg_free_42_desc, 44, 36 },
		{ &__db_cksum_desc, 16, 0 },
		{ &__db_pg_freedata_desc, 52, 36 },
		{ &__db_pg_freedata_42_desc, 48, 36 },
		{ &__db_pg_init_desc, 32, 24 },
		{ &__db_pg_sort_44_desc, 52, 48 },
		{ &__db_pg_trunc_desc, 56, 52 },
	};
	expect_readers_refuse_cut_bodies<DB_ADDREM_ARGS>(e.env(), cases);
}

// Each record type's body, field by field as the log keeps it, against
// an encoding written out here from the layout (head: type, txnid 9,
// previous LSN 1/28).
TEST(DbRec, EveryBodyFieldByField)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	ENV *env = e.env();
	std::string hb = "HDR", db = "DATA", ib = "IMAGE-26-BYTES-OF-A-HEADER";
	DBT h = dbt_of(hb), dt = dbt_of(db), img = dbt_of(ib);
	auto head = [](uint32_t type) { return le({ type, 9, 1, 28 }); };
	struct Row {
		const char *name;
		std::string got, want;
	};
	std::vector<Row> rows;

	DB_ADDREM_ARGS ad;
	memset(&ad, 0, sizeof(ad));
	// The numbers run from 2 to 8 without a repeat, so two fields written in the wrong order
	// change the bytes.
	ad.opcode = 2; ad.fileid = 3; ad.pgno = 4; ad.indx = 5; ad.nbytes = 6;
	ad.hdrdbt = h; ad.dbt = dt; ad.pagelsn = { 7, 8 };
	rows.push_back({ "addrem", body_of(env, __db_addrem_desc, ad, 41, 9,
	    {1, 28}), head(41) + le({ 2, 3, 4, 5, 6 }) + le_item(hb) + le_item(db) +
	    le({ 7, 8 }) });

	DB_BIG_ARGS bg;
	memset(&bg, 0, sizeof(bg));
	// The item sits in the middle of this body: five words come before it and the three LSNs after
	// it, in the order page, previous, next.
	bg.opcode = 3; bg.fileid = 3; bg.pgno = 4; bg.prev_pgno = 5;
	bg.next_pgno = 6; bg.dbt = dt; bg.pagelsn = { 1, 2 };
	bg.prevlsn = { 3, 4 }; bg.nextlsn = { 5, 6 };
	rows.push_back({ "big", body_of(env, __db_big_desc, bg, 43, 9,
	    {1, 28}), head(43) + le({ 3, 3, 4, 5, 6 }) + le_item(db) +
	    le({ 1, 2, 3, 4, 5, 6 }) });

	DB_RELINK_42_ARGS rl;
	memset(&rl, 0, sizeof(rl));
	rl.opcode = 6; rl.fileid = 3; rl.pgno = 4; rl.lsn = { 1, 2 };
	rl.prev = 5; rl.lsn_prev = { 3, 4 }; rl.next = 6;
	rl.lsn_next = { 5, 6 };
	rows.push_back({ "relink_42", body_of(env, __db_relink_42_desc, rl,
	    45, 9, {1, 28}), head(45) + le({ 6, 3, 4, 1, 2, 5, 3, 4, 6, 5,
	    6 }) });

	DB_NOOP_ARGS no;
	memset(&no, 0, sizeof(no));
	no.fileid = 3; no.pgno = 4; no.prevlsn = { 5, 6 };
	rows.push_back({ "noop", body_of(env, __db_noop_desc, no, 48, 9,
	    {1, 28}), head(48) + le({ 3, 4, 5, 6 }) });

	DB_PG_ALLOC_ARGS al;
	memset(&al, 0, sizeof(al));
	al.fileid = 3; al.meta_lsn = { 1, 2 }; al.meta_pgno = 0;
	al.page_lsn = { 3, 4 }; al.pgno = 5; al.ptype = 6; al.next = 7;
	al.last_pgno = 8;
	rows.push_back({ "pg_alloc", body_of(env, __db_pg_alloc_desc, al, 49,
	    9, {1, 28}), head(49) + le({ 3, 1, 2, 0, 3, 4, 5, 6, 7, 8 }) });
	// The same arguments go through the older layout, which has no last_pgno, so the 8 at the end
	// is absent.
	rows.push_back({ "pg_alloc_42", body_of(env, __db_pg_alloc_42_desc,
	    al, 49, 9, {1, 28}), head(49) + le({ 3, 1, 2, 0, 3, 4, 5, 6,
	    7 }) });

	DB_PG_FREEDATA_ARGS fr;
	memset(&fr, 0, sizeof(fr));
	fr.fileid = 3; fr.pgno = 4; fr.meta_lsn = { 1, 2 }; fr.meta_pgno = 5;
	fr.header = img; fr.next = 6; fr.last_pgno = 7; fr.data = dt;
	// The four free records share this beginning. It is built with type 0, and with_type then puts
	// 50 or 52 over the first four bytes. The string is passed by value, so each row starts from
	// its own copy.
	std::string fhead = head(0) + le({ 3, 4, 1, 2, 5 }) + le_item(ib);
	auto with_type = [](std::string s, uint32_t t) {
		s.replace(0, 4, le({ t }));
		return s;
	};
	rows.push_back({ "pg_free", body_of(env, __db_pg_free_desc, fr, 50, 9,
	    {1, 28}), with_type(fhead + le({ 6, 7 }), 50) });
	// The 42 layouts differ from the current ones only in leaving out last_pgno, the 7 after next.
	rows.push_back({ "pg_free_42", body_of(env, __db_pg_free_42_desc, fr,
	    50, 9, {1, 28}), with_type(fhead + le({ 6 }), 50) });
	rows.push_back({ "pg_freedata", body_of(env, __db_pg_freedata_desc,
	    fr, 52, 9, {1, 28}), with_type(fhead + le({ 6, 7 }) + le_item(db),
	    52) });
	rows.push_back({ "pg_freedata_42", body_of(env,
	    __db_pg_freedata_42_desc, fr, 52, 9, {1, 28}),
	    with_type(fhead + le({ 6 }) + le_item(db), 52) });

	DB_PG_INIT_ARGS in;
	memset(&in, 0, sizeof(in));
	in.fileid = 3; in.pgno = 4; in.header = img; in.data = dt;
	rows.push_back({ "pg_init", body_of(env, __db_pg_init_desc, in, 60, 9,
	    {1, 28}), head(60) + le({ 3, 4 }) + le_item(ib) + le_item(db) });

	DB_PG_TRUNC_ARGS tr;
	memset(&tr, 0, sizeof(tr));
	tr.fileid = 3; tr.meta = 0; tr.meta_lsn = { 1, 2 }; tr.last_free = 4;
	tr.last_lsn = { 5, 6 }; tr.next_free = 7; tr.last_pgno = 8;
	// The encoder treats the list as plain bytes, so four letters will do here although they are
	// not a whole entry.
	tr.list = dt;
	rows.push_back({ "pg_trunc", body_of(env, __db_pg_trunc_desc, tr, 66,
	    9, {1, 28}), head(66) + le({ 3, 0, 1, 2, 4, 5, 6, 7, 8 }) +
	    le_item(db) });
	// Encoded from the same arguments as pg_trunc, but this layout has no next_free: the words go
	// from last_lsn 5/6 straight to last_pgno 8.
	rows.push_back({ "pg_sort_44", body_of(env, __db_pg_sort_44_desc, tr,
	    61, 9, {1, 28}), head(61) + le({ 3, 0, 1, 2, 4, 5, 6, 8 }) +
	    le_item(db) });

	DB_DEBUG_ARGS dg;
	memset(&dg, 0, sizeof(dg));
	// The file id is signed and -1 is stored as 0xffffffff. The data item is never set, and still
	// takes its place as a zero length word between the key and the flags.
	dg.op = h; dg.fileid = -1; dg.key = dt; dg.arg_flags = 5;
	rows.push_back({ "debug", body_of(env, __db_debug_desc, dg, 47, 9,
	    {1, 28}), head(47) + le_item(hb) + le({ 0xffffffff }) + le_item(db) +
	    le_item("") + le({ 5 }) });

	for (auto &r : rows)
		EXPECT_EQ(hex(r.got), hex(r.want)) << r.name;
}

// What each writer of a page-image or list record logs, field by field in
// the order of its arguments (head: no transaction, the handle's file id
// 7); the caller's items keep their flags; and which LSN a change that is
// not logged at all leaves: the caller's LSN as it was.
TEST(DbRec, EveryWriterFieldByField)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "a.db", 512, 0, 7);
	DB *dbp = d.dbp;
	ENV *env = e.env();
	std::string hb = "HEADER-BYTES", db = "ITEMS", ob = "op", kb = "key";
	DBT h = dbt_of(hb), dt = dbt_of(db), op = dbt_of(ob), k = dbt_of(kb);
	// Set so that the loop below can tell whether a writer changed the caller's flags or data
	// pointer while it built the record.
	dt.flags = DB_DBT_USERMEM;
	const DB_LSN l1 = { 1, 2 }, l2 = { 3, 4 };
	DB_PGLIST_ENTRY list[1] = { { 5, 6, { 7, 8 } } };
	auto head = [](uint32_t type) { return le({ type, 0, 0, 0 }); };
	using Writer = std::function<int(DB_TXN *, DB_LSN *)>;
	// The writers are kept as functions because those that take the handle run twice, first while
	// it is durable and again once it is not.
	struct {
		const char *name;
		Writer write;
		std::string want;
	} cases[] = {
	    { "debug", [&](DB_TXN *t, DB_LSN *l) {
		// The missing data item must be logged as an empty one, and file id -2 as 0xfffffffe.
		return __db_debug_write(env, t, l, 0, &op, -2, &k, NULL, 9); },
	      head(DB___db_debug) + le_item(ob) + le({ 0xfffffffe }) +
	      le_item(kb) + le_item("") + le({ 9 }) },
	    { "cksum", [&](DB_TXN *t, DB_LSN *l) {
		return __db_cksum_write(env, t, l, 0); },
	      head(DB___db_cksum) },
	    { "pg_free", [&](DB_TXN *t, DB_LSN *l) {
		return __db_pg_free_write(dbp, t, l, 0, 4, &l1, 5, &h, 6, 7); },
	      head(DB___db_pg_free) + le({ 7, 4, 1, 2, 5 }) + le_item(hb) +
	      le({ 6, 7 }) },
	    { "pg_freedata", [&](DB_TXN *t, DB_LSN *l) {
		return __db_pg_freedata_write(dbp, t, l, 0, 4, &l1, 5, &h, 6,
		    7, &dt); },
	      head(DB___db_pg_freedata) + le({ 7, 4, 1, 2, 5 }) +
	      le_item(hb) + le({ 6, 7 }) + le_item(db) },
	    { "pg_freedata without data", [&](DB_TXN *t, DB_LSN *l) {
		// A null LSN is logged as 0/0 and null data as an item of length zero, so the body keeps
		// its full set of fields.
		return __db_pg_freedata_write(dbp, t, l, 0, 4, NULL, 5, &h, 6,
		    7, NULL); },
	      head(DB___db_pg_freedata) + le({ 7, 4, 0, 0, 5 }) +
	      le_item(hb) + le({ 6, 7 }) + le_item("") },
	    { "pg_init", [&](DB_TXN *t, DB_LSN *l) {
		return __db_pg_init_write(dbp, t, l, 0, 4, &h, &dt); },
	      head(DB___db_pg_init) + le({ 7, 4 }) + le_item(hb) +
	      le_item(db) },
	    { "pg_trunc", [&](DB_TXN *t, DB_LSN *l) {
		// The list is passed as host structures with a count of 1, and must be logged as an item
		// of 16 bytes holding 5, 6, 7, 8. In the words before it, 3, 3, 4 are last_free followed
		// by the LSN 3/4.
		return __db_pg_trunc_write(dbp, t, l, 0, 0, &l1, 3, &l2, 4, 9,
		    list, 1); },
	      head(DB___db_pg_trunc) + le({ 7, 0, 1, 2, 3, 3, 4, 4, 9 }) +
	      le_item(le({ 5, 6, 7, 8 })) },
	    { "pg_trunc without a list", [&](DB_TXN *t, DB_LSN *l) {
		return __db_pg_trunc_write(dbp, t, l, 0, 0, NULL, 0, NULL, 4,
		    9, NULL, 0); },
	      head(DB___db_pg_trunc) + le({ 7, 0, 0, 0, 0, 0, 0, 4, 9 }) +
	      le_item("") },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		DB_LSN lsn = { 0, 0 };
		// A failed write ends the test here, since the LSN it should have set is what finds the
		// record on the next line.
		ASSERT_EQ(c.write(NULL, &lsn), 0) << e.cap.all_errors();
		EXPECT_EQ(hex(record_at(e, lsn)), hex(c.want));
		EXPECT_EQ(dt.flags, (uint32_t)DB_DBT_USERMEM);
		EXPECT_EQ(dt.data, (void *)db.data());
	}

	dbp->flags |= DB_AM_NOT_DURABLE;
	// Counted once, after the durable round has logged its records; the check after the loop then
	// covers all the skipped writes together.
	size_t before = logged_types(e).size();
	for (auto &c : cases) {
		// These two writers take the environment, so the flag on the handle cannot hold them back;
		// run here, they would log and upset the count.
		if (std::string(c.name) == "debug" ||
		    std::string(c.name) == "cksum")
			continue;	/* environment records: no handle */
		SCOPED_TRACE(c.name);
		DB_LSN kept = { 9, 9 };
		ASSERT_EQ(c.write(NULL, &kept), 0);
		EXPECT_TRUE(kept.file == 9 && kept.offset == 9);
	}
	EXPECT_EQ(logged_types(e).size(), before);
}
