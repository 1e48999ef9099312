// The B-tree records' bytes: every writer's body field by field against
// an encoding written out here from the layout, read back by its reader;
// golden bodies (a 402-byte merge, negative adjustments, the cipher pad);
// the old forms; and readers that refuse every body that ends inside a
// field.
#include "recover_util.h"

using namespace btrectest;

namespace {

// A body read back by desc's reader and written again from the result.
std::string
reencode(ENV *env, const LOGREC_DESC &desc, const std::string &body)
{
	uint8_t *args = nullptr;
	EXPECT_EQ(__logrec_read(env, &desc, body.data(), (uint32_t)body.size(),
	    &args), 0) << desc.name;
	if (args == nullptr)
		return "";
	uint32_t size = __logrec_size(env, &desc, args);
	std::string s(size, '\0');
	EXPECT_EQ(__logrec_encode(&desc, args, (uint8_t *)&s[0], size), 0);
	__os_free(env, args);
	return s;
}

// The head of a record written without a transaction, file id 7.
std::string
head(uint32_t type)
{
	return le({ type, 0, 0, 0, 7 });
}

} // namespace

// Each writer's record as the log keeps it: the head (no transaction:
// id 0, previous LSN 0/0), the handle's file id 7, then the fields in
// the order of the writer's arguments, each in its one encoding.  The
// reader gives back fields that encode to the same bytes.
TEST(BtreeRec, EveryWriterFieldByField)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "a.db", 512, 0, 7);
	DB *dbp = d.dbp;
	const DB_LSN l1 = { 1, 2 }, l2 = { 3, 4 }, l3 = { 5, 6 },
	    l4 = { 7, 8 };
	std::string page(512, '\0');
	PAGE *p = (PAGE *)&page[0];
	P_INIT(p, 512, 9, 0, 0, 1, P_LBTREE);
	LSN(p) = l1;
	std::string pent = "PENTRY-12345", rent = "RENTRY-abcdef";
	std::string orig = "old", repl = "newer", hdr = "HEADER", data = "ITEMS";
	DBT pg = dbt_of(page), pe = dbt_of(pent), re = dbt_of(rent),
	    o = dbt_of(orig), r = dbt_of(repl), h = dbt_of(hdr),
	    dt = dbt_of(data);

	struct Row {
		const char *name;
		const LOGREC_DESC *desc;
		int ret;
		DB_LSN lsn;
		std::string want;
	};
	std::vector<Row> rows;
	DB_LSN lsn;
	int ret;

	ret = __bam_adj_write(dbp, NULL, &lsn, 0, 4, &l1, 5, 6, 1);
	rows.push_back({ "adj", &__bam_adj_desc, ret, lsn,
	    head(55) + le({ 4, 1, 2, 5, 6, 1 }) });
	ret = __bam_cadjust_write(dbp, NULL, &lsn, 0, 4, &l1, 5, -1,
	    CADJUST_ROOT);
	rows.push_back({ "cadjust", &__bam_cadjust_desc, ret, lsn,
	    head(56) + le({ 4, 1, 2, 5, 0xffffffff, 1 }) });
	ret = __bam_cdel_write(dbp, NULL, &lsn, 0, 4, &l1, 5);
	rows.push_back({ "cdel", &__bam_cdel_desc, ret, lsn,
	    head(57) + le({ 4, 1, 2, 5 }) });
	ret = __bam_repl_write(dbp, NULL, &lsn, 0, 4, &l1, 5, 1, &o, &r, 7, 2);
	rows.push_back({ "repl", &__bam_repl_desc, ret, lsn,
	    head(58) + le({ 4, 1, 2, 5, 1 }) + le_item(orig) + le_item(repl) +
	    le({ 7, 2 }) });
	ret = __bam_root_write(dbp, NULL, &lsn, 0, 3, 4, &l1);
	rows.push_back({ "root", &__bam_root_desc, ret, lsn,
	    head(59) + le({ 3, 4, 1, 2 }) });
	ret = __bam_split_write(dbp, NULL, &lsn, 0, 9, &l1, 10, &l2, 11, 12,
	    &l3, 13, &l4, 14, &pg, &pe, &re, SPLIT_COUNTS);
	rows.push_back({ "split", &__bam_split_desc, ret, lsn,
	    head(62) + le({ 9, 1, 2, 10, 3, 4, 11, 12, 5, 6, 13, 7, 8, 14 }) +
	    le_item(page) + le_item(pent) + le_item(rent) + le({ 1 }) });
	// A page split: no first root entry, no next page.
	ret = __bam_split_write(dbp, NULL, &lsn, 0, 9, &l1, 10, &l2, 11, 0,
	    NULL, 13, &l4, 14, &pg, NULL, &re, 0);
	rows.push_back({ "split without pentry", &__bam_split_desc, ret, lsn,
	    head(62) + le({ 9, 1, 2, 10, 3, 4, 11, 0, 0, 0, 13, 7, 8, 14 }) +
	    le_item(page) + le_item("") + le_item(rent) + le({ 0 }) });
	ret = __bam_rsplit_write(dbp, NULL, &lsn, 0, 9, &pg, 1, 77, &re, &l2);
	rows.push_back({ "rsplit", &__bam_rsplit_desc, ret, lsn,
	    head(63) + le({ 9 }) + le_item(page) + le({ 1, 77 }) + le_item(rent) +
	    le({ 3, 4 }) });
	ret = __bam_curadj_write(dbp, NULL, &lsn, 0, CA_SHIFT, 4, 0,
	    0, (uint32_t)-1, 6, 0);
	rows.push_back({ "curadj", &__bam_curadj_desc, ret, lsn,
	    head(64) + le({ 1, 4, 0, 0, 0xffffffff, 6, 0 }) });
	ret = __bam_rcuradj_write(dbp, NULL, &lsn, 0, RCURADJ_INSERT_BEFORE, 1,
	    40, 2);
	rows.push_back({ "rcuradj", &__bam_rcuradj_desc, ret, lsn,
	    head(65) + le({ 2, 1, 40, 2 }) });
	ret = __bam_relink_write(dbp, NULL, &lsn, 0, 4, 0, 0, NULL, 6, &l3);
	rows.push_back({ "relink", &__bam_relink_desc, ret, lsn,
	    head(147) + le({ 4, 0, 0, 0, 0, 6, 5, 6 }) });
	ret = __bam_merge_write(dbp, NULL, &lsn, 0, 4, &l1, 5, &l2, &h, &dt, 1);
	rows.push_back({ "merge", &__bam_merge_desc, ret, lsn,
	    head(148) + le({ 4, 1, 2, 5, 3, 4 }) + le_item(hdr) + le_item(data) +
	    le({ 1 }) });
	ret = __bam_merge_write(dbp, NULL, &lsn, 0, 4, &l1, 5, &l2, NULL, NULL,
	    0);
	rows.push_back({ "merge without items", &__bam_merge_desc, ret, lsn,
	    head(148) + le({ 4, 1, 2, 5, 3, 4, 0, 0, 0 }) });
	ret = __bam_pgno_write(dbp, NULL, &lsn, 0, 4, &l1, 5, 6, 7);
	rows.push_back({ "pgno", &__bam_pgno_desc, ret, lsn,
	    head(149) + le({ 4, 1, 2, 5, 6, 7 }) });

	for (auto &row : rows) {
		SCOPED_TRACE(row.name);
		ASSERT_EQ(row.ret, 0) << e.cap.all_errors();
		std::string got = record_at(e, row.lsn);
		EXPECT_EQ(hex(got), hex(row.want));
		EXPECT_EQ(reencode(e.env(), *row.desc, got), got);
	}
}

// The forms only old logs hold, read field by field.
TEST(BtreeRec, OldFormsReadFieldByField)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	ENV *env = e.env();
	std::string img(64, 'i'), hb = "HDR26", db = "DATA", ib("\x10\x00", 2);

	std::string s42 = le({ 62, 9, 1, 28, 3, 9, 1, 2, 10, 3, 4, 11, 12, 5,
	    6, 1 }) + le_item(img) + le({ SPLIT_RECNO });
	ASSERT_EQ(s42.size(), 72u + 64);
	BAM_SPLIT_42_ARGS *sp = nullptr;
	ASSERT_EQ(__bam_split_42_read(env, s42.data(), (uint32_t)s42.size(),
	    &sp), 0);
	EXPECT_EQ(sp->hdr.txnp->txnid, 9u);
	EXPECT_EQ(sp->hdr.prev_lsn.offset, 28u);
	EXPECT_EQ(sp->fileid, 3);
	EXPECT_EQ(sp->right, 10u);
	EXPECT_EQ(sp->nlsn.offset, 6u);
	EXPECT_EQ(sp->root_pgno, 1u);
	EXPECT_EQ(std::string((const char *)sp->pg.data, sp->pg.size), img);
	EXPECT_EQ(sp->opflags, (uint32_t)SPLIT_RECNO);
	__os_free(env, sp);

	std::string r43 = le({ 147, 0, 0, 0, 3, 4, 1, 2, 5, 3, 4, 6, 5, 6 });
	ASSERT_EQ(r43.size(), 56u);
	BAM_RELINK_43_ARGS *rl = nullptr;
	ASSERT_EQ(__bam_relink_43_read(env, r43.data(), (uint32_t)r43.size(),
	    &rl), 0);
	EXPECT_EQ(rl->pgno, 4u);
	EXPECT_EQ(rl->lsn.offset, 2u);
	EXPECT_EQ(rl->prev, 5u);
	EXPECT_EQ(rl->next, 6u);
	EXPECT_EQ(rl->lsn_next.file, 5u);
	__os_free(env, rl);
	// The same type number in a current log is the 52-byte form.
	BAM_RELINK_ARGS *cur = nullptr;
	EXPECT_EQ(__bam_relink_read(env, r43.data(), 52, &cur), 0);
	EXPECT_EQ(cur->new_pgno, 1u);
	__os_free(env, cur);

	std::string m44 = le({ 148, 0, 0, 0, 3, 4, 1, 2, 5, 3, 4 }) + le_item(hb) +
	    le_item(db) + le_item(ib);
	ASSERT_EQ(m44.size(), 56u + 5 + 4 + 2);
	BAM_MERGE_44_ARGS *mg = nullptr;
	ASSERT_EQ(__bam_merge_44_read(env, m44.data(), (uint32_t)m44.size(),
	    &mg), 0);
	EXPECT_EQ(std::string((const char *)mg->hdrdbt.data, mg->hdrdbt.size),
	    hb);
	EXPECT_EQ(std::string((const char *)mg->data.data, mg->data.size), db);
	EXPECT_EQ(std::string((const char *)mg->ind.data, mg->ind.size), ib);
	__os_free(env, mg);
}

// A merge of a 10-item page of 26-byte header (h = 46) with 300 item
// bytes is 402 bytes, data's length at 94 and pg_copy at 398; empty
// items read back as size 0 pointing at the next field.
TEST(BtreeRec, MergeOf402Bytes)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "a.db", 512, 0, 7);
	std::string hb(46, 'h'), db(300, 'd');
	DBT h = dbt_of(hb), dt = dbt_of(db);
	DB_LSN lsn, l1 = { 1, 2 };
	ASSERT_EQ(__bam_merge_write(d.dbp, NULL, &lsn, 0, 4, &l1, 5, &l1, &h,
	    &dt, 1), 0);
	std::string r = record_at(e, lsn);
	ASSERT_EQ(r.size(), 402u);
	const uint8_t *b = (const uint8_t *)r.data();
	EXPECT_EQ(__logrec_get32(b + 44), 46u);
	EXPECT_EQ(__logrec_get32(b + 94), 300u);
	EXPECT_EQ(__logrec_get32(b + 398), 1u);
	BAM_MERGE_ARGS *a = nullptr;
	ASSERT_EQ(__bam_merge_read(e.env(), r.data(), (uint32_t)r.size(), &a),
	    0);
	EXPECT_EQ(a->data.size, 300u);
	EXPECT_EQ((const uint8_t *)a->data.data, b + 98);
	EXPECT_EQ(a->pg_copy, 1u);
	__os_free(e.env(), a);

	ASSERT_EQ(__bam_merge_write(d.dbp, NULL, &lsn, 0, 4, &l1, 5, &l1, NULL,
	    NULL, 0), 0);
	r = record_at(e, lsn);
	ASSERT_EQ(r.size(), 56u);
	ASSERT_EQ(__bam_merge_read(e.env(), r.data(), (uint32_t)r.size(), &a),
	    0);
	EXPECT_EQ(a->hdrdbt.size, 0u);
	EXPECT_EQ((const char *)a->hdrdbt.data, r.data() + 48);
	EXPECT_EQ(a->data.size, 0u);
	__os_free(e.env(), a);
}

// With AES the 36- and 44-byte bodies go to the log as 48 bytes, the
// pad zero; the reader stops after the last field.
TEST(BtreeRec, EncryptedBodiesArePadded)
{
	PageEnv enc("secret");
	ASSERT_EQ(enc.open_ret, 0) << enc.cap.all_errors();
	BAM_CDEL_ARGS c;
	memset(&c, 0, sizeof(c));
	c.pgno = 4;
	c.indx = 2;
	std::string b = body_of(enc.env(), __bam_cdel_desc, c, DB___bam_cdel);
	ASSERT_EQ(b.size(), 48u);
	EXPECT_EQ(b.substr(36), std::string(12, '\0'));
	BAM_CDEL_ARGS *r = nullptr;
	ASSERT_EQ(__bam_cdel_read(enc.env(), b.data(), (uint32_t)b.size(), &r),
	    0);
	EXPECT_EQ(r->indx, 2u);
	__os_free(enc.env(), r);
	BAM_ADJ_ARGS a;
	memset(&a, 0, sizeof(a));
	EXPECT_EQ(body_of(enc.env(), __bam_adj_desc, a, DB___bam_adj).size(),
	    48u);
	BAM_CURADJ_ARGS ca;
	memset(&ca, 0, sizeof(ca));
	EXPECT_EQ(body_of(enc.env(), __bam_curadj_desc, ca,
	    DB___bam_curadj).size(), 48u);
}

// In a transaction a page LSN at the end of the log is refused with the
// page-LSN message; the cursor records carry no page LSN and pass.
TEST(BtreeRec, PageLsnPastTheLogIsRefusedInATransaction)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	Db d(e, "a.db", 512, 0, 7);
	DB_LSN end, lsn;
	ASSERT_EQ(__bam_cdel_write(d.dbp, NULL, &end, 0, 1, NULL, 0), 0);
	DB_LSN far = { end.file + 1, 0 };
	ASSERT_EQ(__bam_root_write(d.dbp, NULL, &lsn, 0, 3, 4, &far), 0);
	DB_TXN *t = e.begin();
	EXPECT_EQ(__bam_root_write(d.dbp, t, &lsn, 0, 3, 4, &far), EINVAL);
	EXPECT_NE(e.cap.all_errors().find("past end of log"),
	    std::string::npos) << e.cap.all_errors();
	EXPECT_EQ(__bam_curadj_write(d.dbp, t, &lsn, 0, CA_SPLIT, 1, 2, 0,
	    0, 3, 0), 0);
	EXPECT_EQ(t->commit(t, 0), 0) << e.cap.all_errors();
}

// Every reader accepts its whole body and refuses every shorter one, and
// a stored length that runs past the body.
TEST(BtreeRec, ReadersRefuseBodiesThatEndInsideAField)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	const ReaderCase cases[] = {
		{ &__bam_adj_desc, 44, 0 },
		{ &__bam_cadjust_desc, 44, 0 },
		{ &__bam_cdel_desc, 36, 0 },
		{ &__bam_repl_desc, 56, 44 },
		{ &__bam_root_desc, 36, 0 },
		{ &__bam_split_desc, 92, 84 },
		{ &__bam_split_42_desc, 72, 64 },
		{ &__bam_rsplit_desc, 48, 36 },
		{ &__bam_curadj_desc, 48, 0 },
		{ &__bam_rcuradj_desc, 36, 0 },
		{ &__bam_relink_desc, 52, 0 },
		{ &__bam_relink_43_desc, 56, 0 },
		{ &__bam_merge_desc, 56, 48 },
		{ &__bam_merge_44_desc, 56, 52 },
		{ &__bam_pgno_desc, 44, 0 },
	};
	expect_readers_refuse_cut_bodies<BAM_SPLIT_ARGS>(e.env(), cases);
}
