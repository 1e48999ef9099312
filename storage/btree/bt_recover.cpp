/*
 * btree/bt_recover.cpp --
 *	Recovery of the B-tree and recno records (btree/bt_rec.h): splits
 *	and reverse splits, new roots, index-slot, record-count, delete-mark
 *	and in-place changes of items, the compaction records (relink,
 *	merge, pgno) with their old forms, and the cursor adjustments an
 *	aborting child transaction takes back; and their registration in the
 *	recovery dispatch.
 *
 *	LSN RULES.  Per page, cmp_p compares the page's LSN with the LSN the
 *	record logged for it (0: the page is in the state the change was
 *	made from) and cmp_n the record's own LSN with the page's (0: the
 *	page carries this change).  Redo (forward roll, apply) acts at
 *	cmp_p 0 and stamps the record's LSN; undo acts at cmp_n 0 and gives
 *	the page its logged LSN back; any other page is left alone, and a
 *	page the file no longer has is skipped.  On redo a page older than
 *	the record expects, and on abort a page without the change, is the
 *	"Log sequence error" (pages logging never saw excepted), where the
 *	table below asks for the check:
 *	    function	  pages (in order)	seq  abort  undoes on
 *	    split	  ppgno, left, right,	all  split  every non-redo
 *			  npgno			     page,
 *						     parent
 *	    split_42	  left, right, root,	all  -	    every non-redo
 *			  split page, npgno
 *	    rsplit	  root_pgno, pgno	both both   abort, backward
 *	    root	  meta_pgno		yes  yes    abort, backward
 *	    relink	  next, prev		both both   abort, backward
 *	    relink_43	  pgno, next, prev	all  -	    abort, backward
 *	    merge	  pgno, npgno		both pgno   every non-redo
 *	    merge_44	  pgno, npgno		both -	    every non-redo
 *	    pgno	  pgno			yes  yes    every non-redo
 *	    adj, cadjust  pgno			yes  -	    abort, backward
 *	    cdel, repl	  pgno			yes  yes    abort, backward
 *	    curadj,	  (cursors only: act on abort alone)
 *	    rcuradj
 *	Recovery writes no log records: item changes go through a cursor
 *	flagged DBC_RECOVER, which leaves the not-logged LSN that the
 *	function then replaces.
 *
 *	A record is outside input (a damaged log, a replication peer): page
 *	images, item offsets, counts and lengths from it are checked against
 *	the page before anything is copied, and what does not fit is the
 *	page-format error, never a write outside the page.
 */
#include "kdb_int.h"
#include "btree/bt_compact.h"

#define	REDO(op)	((op) == DB_RECOP_FORWARD_ROLL || (op) == DB_RECOP_APPLY)

/* The visit checks of db/db_rec.h. */
#define	BAM_CHECK_SEQ		DB_REC_CHECK_SEQ
#define	BAM_CHECK_ABORT		DB_REC_CHECK_ABORT
#define	BAM_CHECK_BOTH		DB_REC_CHECK_BOTH
#define	BAM_UNDO_ANY		DB_REC_UNDO_ANY
#define	BAM_NO_DIRTY		DB_REC_NO_DIRTY

/*
 * The index array of p fits below its data area, and the data area in
 * the page.
 */
static int
__bam_rec_page_check(DB_REC_CTX *ctx, const PAGE *p, uint32_t pgno)
{
	uint32_t psize;

	psize = ctx->dbp->page_size;
	if ((uint32_t)P_HOFFSET_END(p) > psize ||
	    (uint32_t)P_OVERHEAD(ctx->dbp) + 2U * NUM_ENT(p) >
	    (uint32_t)P_HOFFSET_END(p))
		return (__db_page_format_error(ctx->env, pgno));
	return (0);
}

/*
 * __bam_rec_item --
 *	The item at indx of page p, of which need bytes are read or written:
 *	the slot must exist and the bytes lie inside the page's data area.
 */
static int
__bam_rec_item(DB_REC_CTX *ctx, PAGE *p, uint32_t indx, uint32_t need,
    uint8_t **itemp)
{
	uint16_t off;

	DB_RET(__bam_rec_page_check(ctx, p, PGNO(p)));
	if (indx >= NUM_ENT(p))
		return (__db_page_format_error(ctx->env, PGNO(p)));
	off = P_INP(ctx->dbp, p)[indx];
	if (off < P_HOFFSET_END(p) ||
	    (uint64_t)off + need > ctx->dbp->page_size)
		return (__db_page_format_error(ctx->env, PGNO(p)));
	*itemp = (uint8_t *)p + off;
	return (0);
}

/* Little helpers for the unaligned 16- and 32-bit fields of items. */
static uint16_t
__bam_get16(const uint8_t *p)
{
	uint16_t v;

	memcpy(&v, p, 2);
	return (v);
}

static uint32_t
__bam_get32(const uint8_t *p)
{
	uint32_t v;

	memcpy(&v, p, 4);
	return (v);
}

static void
__bam_put32(uint8_t *p, uint32_t v)
{
	memcpy(p, &v, 4);
}

/*
 * __bam_rec_image_copy --
 *	A private, aligned copy of a logged page image, converted to host
 *	order when convert is set (old records were logged in host order).
 *	The image must be one whole page whose index array and items lie
 *	inside it.
 */
static int
__bam_rec_image_copy(DB_REC_CTX *ctx, const DBT *image, int convert,
    uint32_t pgno, PAGE **pp)
{
	PAGE *p;
	uint32_t i, psize;
	uint16_t *inp;
	int ret;

	ret = 0;
	*pp = NULL;
	psize = ctx->dbp->page_size;
	if (image->size != psize)
		return (__db_page_format_error(ctx->env, pgno));
	DB_RET(__os_malloc(ctx->env, psize, &p));
	memcpy(p, image->data, psize);
	if (convert && __db_isbigendian())
		DB_ERR(__db_swap_logged_page(ctx->dbp, (uint8_t *)p, psize,
		    NULL, 1));
	DB_ERR(__bam_rec_page_check(ctx, p, PGNO(p)));
	/*
	 * B-tree items take multiples of 4 bytes from the end of the page, so
	 * every item of a sound page starts on a 4-byte boundary.
	 */
	inp = P_INP(ctx->dbp, p);
	for (i = 0; i < NUM_ENT(p); ++i)
		if (inp[i] < P_HOFFSET_END(p) || inp[i] >= psize ||
		    inp[i] % 4 != 0) {
			ret = __db_page_format_error(ctx->env, PGNO(p));
			goto err;
		}
	*pp = p;
	p = NULL;
err:	if (p != NULL)
		__os_free(ctx->env, p);
	return (ret);
}

/*
 * The whole internal entry of a split or reverse-split record: at least
 * the item head of the parent type.
 */
static int
__bam_rec_entry_check(DB_REC_CTX *ctx, uint32_t ptype, const DBT *entry,
    uint32_t pgno)
{
	if (entry->size < (ptype == P_RECNO_INTERNAL ? RINTERNAL_SIZE :
	    BINTERNAL_HSIZE) || entry->size > ctx->dbp->page_size)
		return (__db_page_format_error(ctx->env, pgno));
	return (0);
}

/*
 * __bam_split_distinct --
 *	The pages a split holds at once must be n different pages: a record
 *	that names one page twice would wait for ever on the latch it holds
 *	itself.
 */
static int
__bam_split_distinct(DB_REC_CTX *ctx, const uint32_t *pgnos, uint32_t n)
{
	uint32_t i, j;

	for (i = 0; i < n; ++i)
		for (j = i + 1; j < n; ++j)
			if (pgnos[i] == pgnos[j])
				return (__db_page_format_error(ctx->env,
				    pgnos[i]));
	return (0);
}

/*
 * __bam_split_halves --
 *	Build the left and right pages of a split of sp in private buffers:
 *	the first indx items go left, the rest right.  Leaves are linked to
 *	each other and to the split page's old neighbours; internal pages
 *	get no links.
 */
static int
__bam_split_halves(DB_REC_CTX *ctx, PAGE *sp, int rootsplit, uint32_t left,
    uint32_t right, uint32_t indx, PAGE **lpp, PAGE **rpp)
{
	PAGE *lp, *rp;
	uint32_t psize;
	int internal, ret;

	ret = 0;
	psize = ctx->dbp->page_size;
	lp = rp = NULL;
	if (indx > NUM_ENT(sp))
		return (__db_page_format_error(ctx->env, PGNO(sp)));
	DB_ERR(__os_calloc(ctx->env, 1, psize, &lp));
	DB_ERR(__os_calloc(ctx->env, 1, psize, &rp));
	internal = BT_IS_INTERNAL(sp);
	P_INIT(lp, psize, rootsplit ? left : PGNO(sp),
	    rootsplit || internal ? PGNO_INVALID : PREV_PGNO(sp),
	    internal ? PGNO_INVALID : right, sp->level, TYPE(sp));
	P_INIT(rp, psize, right,
	    internal ? PGNO_INVALID : (rootsplit ? left : PGNO(sp)),
	    rootsplit || internal ? PGNO_INVALID : NEXT_PGNO(sp),
	    sp->level, TYPE(sp));
	DB_ERR(__bam_copy_items(ctx->dbp, sp, lp, 0, indx));
	DB_ERR(__bam_copy_items(ctx->dbp, sp, rp, indx, NUM_ENT(sp)));
	*lpp = lp;
	*rpp = rp;
	lp = rp = NULL;
err:	if (lp != NULL)
		__os_free(ctx->env, lp);
	if (rp != NULL)
		__os_free(ctx->env, rp);
	return (ret);
}

/* Copy a rebuilt half over the page that needs it. */
static int
__bam_split_install(DB_REC_CTX *ctx, PAGE **pagepp, const PAGE *half)
{
	DB_RET(__db_rec_page_dirty(ctx, pagepp));
	memcpy(*pagepp, half, ctx->dbp->page_size);
	LSN(*pagepp) = ctx->lsn;
	return (0);
}

/*
 * __bam_split_next --
 *	The split page's old right sibling: its previous link pointed at the
 *	split page and, after the split, at the right page.  Only a page the
 *	file no longer has is passed over.
 */
static int
__bam_split_next(DB_REC_CTX *ctx, uint32_t npgno, const DB_LSN *nlsn,
    uint32_t left, uint32_t right)
{
	PAGE *np;
	int act, ret;

	ret = 0;
	np = NULL;
	ret = __db_rec_visit(ctx, npgno, nlsn,
	    REDO(ctx->op) ? BAM_CHECK_SEQ | BAM_UNDO_ANY : BAM_UNDO_ANY,
	    &act, &np);
	if (ret == 0 && act != 0) {
		PREV_PGNO(np) = act > 0 ? right : left;
		__db_rec_stamp(ctx, np, act, nlsn);
	}
	return (__db_rec_page_put(ctx, &np, ret));
}

/*
 * __bam_split_release --
 *	Put back the left, right and parent pages a split's recovery holds
 *	and free its private page copies.  The first error wins.
 */
static int
__bam_split_release(DB_REC_CTX *ctx, PAGE **lpp, PAGE **rpp, PAGE **ppp,
    PAGE *sp, PAGE *_lp, PAGE *_rp, int ret)
{
	ret = __db_rec_page_put(ctx, lpp, ret);
	ret = __db_rec_page_put(ctx, rpp, ret);
	ret = __db_rec_page_put(ctx, ppp, ret);
	if (sp != NULL)
		__os_free(ctx->env, sp);
	if (_lp != NULL)
		__os_free(ctx->env, _lp);
	if (_rp != NULL)
		__os_free(ctx->env, _rp);
	return (ret);
}

/*
 * __bam_split_recover --
 *	A page split (the split page keeps its number as the left half, the
 *	parent gains rentry at pindx + 1) or a root split (the root, ppgno,
 *	is rebuilt over the new pages left and right with the entries pentry
 *	and rentry).  The logged image pg is the split page before.
 */
DB_REC_FN(__bam_split_recover)
{
	DBC *dbc;
	PAGE *_lp, *_rp, *lp, *pp, *rp, *sp;
	DB_LSN root_before;
	uint32_t nbytes, pgnos[4], psize, ptype, sp_pgno;
	int l_act, p_act, r_act, rootsplit;

	dbc = NULL;
	_lp = _rp = lp = pp = rp = sp = NULL;
	DB_REC_BEGIN(BAM_SPLIT_ARGS, __bam_split_read, NULL);
	psize = ctx.dbp->page_size;
	ptype = (argp->opflags & SPLIT_RECNO) ? P_RECNO_INTERNAL : P_IBTREE;
	DB_ERR(__db_cursor_int(ctx.dbp, ctx.ip, NULL, DBC_RECOVER, &dbc));
	DB_ERR(__bam_rec_image_copy(&ctx, &argp->pg, 1, argp->left, &sp));
	sp_pgno = PGNO(sp);
	rootsplit = sp_pgno == argp->ppgno;
	root_before = LSN(sp);
	pgnos[0] = argp->ppgno;
	pgnos[1] = argp->left;
	pgnos[2] = argp->right;
	pgnos[3] = argp->npgno;
	DB_ERR(__bam_split_distinct(&ctx, pgnos,
	    rootsplit || argp->npgno == PGNO_INVALID ? 3 : 4));
	if (!rootsplit && sp_pgno != argp->left) {
		ret = __db_page_format_error(env, argp->left);
		goto err;
	}

	if (REDO(op)) {
		DB_ERR(__db_rec_visit(&ctx, argp->ppgno,
		    rootsplit ? &root_before : &argp->plsn,
		    BAM_CHECK_SEQ | BAM_NO_DIRTY, &p_act, &pp));
		DB_ERR(__db_rec_visit(&ctx, argp->left, &argp->llsn,
		    BAM_CHECK_SEQ | BAM_NO_DIRTY, &l_act, &lp));
		DB_ERR(__db_rec_visit(&ctx, argp->right, &argp->rlsn,
		    BAM_CHECK_SEQ | BAM_NO_DIRTY, &r_act, &rp));
		if (p_act <= 0 && l_act <= 0 && r_act <= 0)
			goto next;
		DB_ERR(__bam_split_halves(&ctx, sp, rootsplit, argp->left,
		    argp->right, argp->indx, &_lp, &_rp));
		if (l_act > 0)
			DB_ERR(__bam_split_install(&ctx, &lp, _lp));
		if (r_act > 0)
			DB_ERR(__bam_split_install(&ctx, &rp, _rp));
		/* The children go back before the parent is made writable. */
		DB_ERR(__db_rec_page_put(&ctx, &lp, 0));
		DB_ERR(__db_rec_page_put(&ctx, &rp, 0));
		if (p_act > 0) {
			/* A parent that is not an internal page is damage. */
			if (!rootsplit && TYPE(pp) != ptype) {
				ret = __db_page_format_error(env, argp->ppgno);
				goto err;
			}
			DB_ERR(__bam_rec_entry_check(&ctx, ptype,
			    &argp->rentry, argp->ppgno));
			if (rootsplit)
				DB_ERR(__bam_rec_entry_check(&ctx, ptype,
				    &argp->pentry, argp->ppgno));
			DB_ERR(__db_rec_page_dirty(&ctx, &pp));
			if (rootsplit) {
				P_INIT(pp, psize, sp_pgno, PGNO_INVALID,
				    PGNO_INVALID, _lp->level + 1, ptype);
				if (argp->opflags & SPLIT_COUNTS)
					PREV_PGNO(pp) =
					    __bam_page_record_total(ctx.dbp,
					    _lp) +
					    __bam_page_record_total(ctx.dbp,
					    _rp);
				DB_ERR(__db_item_insert_unlogged(dbc, pp,
				    argp->pindx, argp->pentry.size,
				    &argp->pentry, NULL));
			}
			DB_ERR(__db_item_insert_unlogged(dbc, pp,
			    argp->pindx + 1, argp->rentry.size, &argp->rentry,
			    NULL));
			LSN(pp) = ctx.lsn;
		}
		goto next;
	}

	/* Undo: the right page (and a root split's left) keep contents. */
	DB_ERR(__db_rec_visit(&ctx, argp->right, &argp->rlsn,
	    BAM_UNDO_ANY, &r_act, &rp));
	if (r_act < 0)
		LSN(rp) = argp->rlsn;
	DB_ERR(__db_rec_page_put(&ctx, &rp, 0));
	if (rootsplit) {
		DB_ERR(__db_rec_visit(&ctx, argp->left, &argp->llsn,
		    BAM_UNDO_ANY, &l_act, &lp));
		if (l_act < 0)
			LSN(lp) = argp->llsn;
		DB_ERR(__db_rec_page_put(&ctx, &lp, 0));
	}
	/* The split page gets its image back, LSN and all. */
	DB_ERR(__db_rec_visit(&ctx, sp_pgno, &root_before,
	    BAM_CHECK_ABORT | BAM_UNDO_ANY, &l_act, &lp));
	if (l_act < 0)
		memcpy(lp, sp, psize);
	DB_ERR(__db_rec_page_put(&ctx, &lp, 0));
	/* The parent loses the entry the split gave it. */
	if (!rootsplit) {
		DB_ERR(__db_rec_visit(&ctx, argp->ppgno, &argp->plsn,
		    BAM_CHECK_ABORT | BAM_UNDO_ANY, &p_act, &pp));
		if (p_act < 0) {
			if (TYPE(pp) != ptype) {
				ret = __db_page_format_error(env, argp->ppgno);
				goto err;
			}
			DB_ERR(__bam_item_size(ctx.dbp, pp, argp->pindx + 1,
			    &nbytes));
			DB_ERR(__db_item_delete(dbc, pp, argp->pindx + 1,
			    nbytes));
			LSN(pp) = argp->plsn;
		}
		DB_ERR(__db_rec_page_put(&ctx, &pp, 0));
	}

next:	if (!rootsplit && argp->npgno != PGNO_INVALID)
		DB_ERR(__bam_split_next(&ctx, argp->npgno, &argp->nlsn,
		    argp->left, argp->right));
	*lsnp = argp->hdr.prev_lsn;
err:	ret = __bam_split_release(&ctx, &lp, &rp, &pp, sp, _lp, _rp, ret);
	return (__db_rec_end(env, dbc, NULL, argp, ret));
}

/*
 * __bam_split_42_recover --
 *	The old split record: no parent entry is described or carried, a
 *	root split (root_pgno not 0) leaves the rebuilt root without entries,
 *	and its page image is never converted.
 */
DB_REC_FN(__bam_split_42_recover)
{
	PAGE *_lp, *_rp, *lp, *pp, *rp, *sp;
	DB_LSN root_before;
	uint32_t pgnos[3], psize, ptype, sp_pgno;
	int act, counts, l_act, r_act, rootsplit;

	_lp = _rp = lp = pp = rp = sp = NULL;
	DB_REC_BEGIN(BAM_SPLIT_42_ARGS, __bam_split_42_read, NULL);
	psize = ctx.dbp->page_size;
	DB_ERR(__bam_rec_image_copy(&ctx, &argp->pg, 0, argp->left, &sp));
	sp_pgno = PGNO(sp);
	rootsplit = argp->root_pgno != PGNO_INVALID;
	root_before = LSN(sp);
	pgnos[0] = argp->left;
	pgnos[1] = argp->right;
	pgnos[2] = argp->root_pgno;
	DB_ERR(__bam_split_distinct(&ctx, pgnos, rootsplit ? 3 : 2));

	if (REDO(op)) {
		DB_ERR(__db_rec_visit(&ctx, argp->left, &argp->llsn,
		    BAM_CHECK_SEQ | BAM_NO_DIRTY, &l_act, &lp));
		DB_ERR(__db_rec_visit(&ctx, argp->right, &argp->rlsn,
		    BAM_CHECK_SEQ | BAM_NO_DIRTY, &r_act, &rp));
		act = 0;
		if (rootsplit)
			DB_ERR(__db_rec_visit(&ctx, argp->root_pgno,
			    &root_before, BAM_CHECK_SEQ | BAM_NO_DIRTY, &act,
			    &pp));
		if (l_act > 0 || r_act > 0 || act > 0)
			DB_ERR(__bam_split_halves(&ctx, sp, rootsplit,
			    argp->left, argp->right, argp->indx, &_lp, &_rp));
		if (l_act > 0)
			DB_ERR(__bam_split_install(&ctx, &lp, _lp));
		DB_ERR(__db_rec_page_put(&ctx, &lp, 0));
		if (r_act > 0)
			DB_ERR(__bam_split_install(&ctx, &rp, _rp));
		DB_ERR(__db_rec_page_put(&ctx, &rp, 0));
		if (act > 0) {
			if (TYPE(sp) == P_IBTREE || TYPE(sp) == P_LBTREE ||
			    TYPE(sp) == P_DUP_LEAF) {
				ptype = P_IBTREE;
				counts = (argp->opflags & SPLIT_COUNTS) != 0;
			} else {
				ptype = P_RECNO_INTERNAL;
				counts = 1;
			}
			DB_ERR(__db_rec_page_dirty(&ctx, &pp));
			P_INIT(pp, psize, argp->root_pgno, PGNO_INVALID,
			    PGNO_INVALID, _lp->level + 1, ptype);
			PREV_PGNO(pp) = counts ?
			    __bam_page_record_total(ctx.dbp, _lp) +
			    __bam_page_record_total(ctx.dbp, _rp) : 0;
			LSN(pp) = ctx.lsn;
		}
		DB_ERR(__db_rec_page_put(&ctx, &pp, 0));
	} else {
		DB_ERR(__db_rec_visit(&ctx, sp_pgno, &root_before,
		    BAM_UNDO_ANY, &act, &pp));
		if (act < 0)
			memcpy(pp, sp, psize);
		DB_ERR(__db_rec_page_put(&ctx, &pp, 0));
		if (rootsplit) {
			DB_ERR(__db_rec_visit(&ctx, argp->left, &argp->llsn,
			    BAM_UNDO_ANY, &act, &lp));
			if (act < 0)
				LSN(lp) = argp->llsn;
			DB_ERR(__db_rec_page_put(&ctx, &lp, 0));
		}
		DB_ERR(__db_rec_visit(&ctx, argp->right, &argp->rlsn,
		    BAM_UNDO_ANY, &act, &rp));
		if (act < 0)
			LSN(rp) = argp->rlsn;
		DB_ERR(__db_rec_page_put(&ctx, &rp, 0));
	}
	if (!rootsplit && argp->npgno != PGNO_INVALID)
		DB_ERR(__bam_split_next(&ctx, argp->npgno, &argp->nlsn,
		    argp->left, argp->right));
	*lsnp = argp->hdr.prev_lsn;
err:	ret = __bam_split_release(&ctx, &lp, &rp, &pp, sp, _lp, _rp, ret);
	return (__db_rec_end(env, NULL, NULL, argp, ret));
}

/*
 * __bam_rsplit_recover --
 *	A reverse split: the root's only child pgno (image pgdbt) was copied
 *	onto the root, which kept its page number and, above the leaves,
 *	its record count.
 */
DB_REC_FN(__bam_rsplit_recover)
{
	DBC *dbc;
	PAGE *cp;
	DB_LSN copy_lsn;
	uint32_t nrec, psize, ptype;
	int act;

	dbc = NULL;
	cp = NULL;
	DB_REC_BEGIN(BAM_RSPLIT_ARGS, __bam_rsplit_read, NULL);
	psize = ctx.dbp->page_size;
	DB_ERR(__db_cursor_int(ctx.dbp, ctx.ip, NULL, DBC_RECOVER, &dbc));
	DB_ERR(__bam_rec_image_copy(&ctx, &argp->pgdbt, 1, argp->pgno, &cp));
	copy_lsn = LSN(cp);

	DB_ERR(__db_rec_visit(&ctx, argp->root_pgno, &argp->rootlsn,
	    BAM_CHECK_BOTH, &act, &pagep));
	if (act > 0) {
		nrec = BT_PAGE_NRECS(pagep);	/* The root's, before the copy. */
		memcpy(pagep, cp, psize);
		if (pagep->level > LEAF_LEVEL)
			PREV_PGNO(pagep) = nrec;
		PGNO(pagep) = argp->root_pgno;
		LSN(pagep) = ctx.lsn;
	} else if (act < 0) {
		ptype = TYPE(pagep) == P_IBTREE || TYPE(pagep) == P_LBTREE ||
		    TYPE(pagep) == P_DUP_LEAF ? P_IBTREE : P_RECNO_INTERNAL;
		DB_ERR(__bam_rec_entry_check(&ctx, ptype, &argp->rootent,
		    argp->root_pgno));
		P_INIT(pagep, psize, argp->root_pgno, argp->nrec, PGNO_INVALID,
		    pagep->level + 1, ptype);
		DB_ERR(__db_item_insert(dbc, pagep, 0, argp->rootent.size,
		    &argp->rootent, NULL));
		LSN(pagep) = argp->rootlsn;
	}
	DB_ERR(__db_rec_page_put(&ctx, &pagep, 0));

	/* The child keeps its contents on redo and gets them back on undo. */
	DB_ERR(__db_rec_visit(&ctx, argp->pgno, &copy_lsn, BAM_CHECK_BOTH,
	    &act, &pagep));
	if (act > 0)
		LSN(pagep) = ctx.lsn;
	else if (act < 0)
		memcpy(pagep, cp, psize);
	DB_ERR(__db_rec_page_put(&ctx, &pagep, 0));
	DB_REC_END(dbc, cp);
}

/*
 * __bam_root_recover --
 *	A subdatabase's metadata page received its root's page number; the
 *	undo only gives the page its LSN back (the page was new).
 */
DB_REC_FN(__bam_root_recover)
{
	int act;

	DB_REC_BEGIN(BAM_ROOT_ARGS, __bam_root_read, NULL);
	DB_ERR(__db_rec_visit(&ctx, argp->meta_pgno, &argp->meta_lsn,
	    BAM_CHECK_BOTH, &act, &pagep));
	if (act > 0) {
		if (TYPE(pagep) != P_BTREE_META) {
			ret = __db_page_format_error(env, argp->meta_pgno);
			goto err;
		}
		((DB_BTREE_META *)pagep)->root = argp->root_pgno;
		if (ctx.dbp->bt_internal != NULL)
			((BTREE *)ctx.dbp->bt_internal)->bt_root =
			    argp->root_pgno;
	}
	if (act != 0)
		__db_rec_stamp(&ctx, pagep, act, &argp->meta_lsn);
	DB_REC_END(NULL, NULL);
}

/*
 * __bam_adj_recover --
 *	An index slot inserted (a copy of slot indx_copy's offset) or
 *	removed; the item bytes stay where they are.
 */
DB_REC_FN(__bam_adj_recover)
{
	DBC *dbc;
	uint32_t insert;
	int act;

	dbc = NULL;
	DB_REC_BEGIN(BAM_ADJ_ARGS, __bam_adj_read, &dbc);
	DB_ERR(__db_rec_visit(&ctx, argp->pgno, &argp->lsn, BAM_CHECK_SEQ,
	    &act, &pagep));
	if (act != 0) {
		insert = (argp->is_insert != 0) == (act > 0);
		DB_ERR(__bam_rec_page_check(&ctx, pagep, argp->pgno));
		if (insert ? argp->indx > NUM_ENT(pagep) ||
		    argp->indx_copy >= NUM_ENT(pagep) ||
		    P_FREESPACE(ctx.dbp, pagep) < 2 :
		    argp->indx >= NUM_ENT(pagep)) {
			ret = __db_page_format_error(env, argp->pgno);
			goto err;
		}
		DB_ERR(__bam_adjust_index(dbc, pagep, argp->indx,
		    argp->indx_copy, insert));
		__db_rec_stamp(&ctx, pagep, act, &argp->lsn);
	}
	DB_REC_END(dbc, NULL);
}

/*
 * __bam_cadjust_recover --
 *	The record count of internal entry indx changed by adjust (and the
 *	root's total with CADJUST_ROOT); counts change modulo 2^32.
 */
DB_REC_FN(__bam_cadjust_recover)
{
	uint32_t delta;
	uint8_t *countp, *ip;
	int act, bint;

	DB_REC_BEGIN(BAM_CADJUST_ARGS, __bam_cadjust_read, NULL);
	DB_ERR(__db_rec_visit(&ctx, argp->pgno, &argp->lsn, BAM_CHECK_SEQ,
	    &act, &pagep));
	if (act != 0) {
		bint = TYPE(pagep) == P_IBTREE || TYPE(pagep) == P_LBTREE ||
		    TYPE(pagep) == P_DUP_LEAF;
		DB_ERR(__bam_rec_item(&ctx, pagep, argp->indx,
		    bint ? BINTERNAL_HSIZE : RINTERNAL_SIZE, &ip));
		countp = ip + (bint ? offsetof(BINTERNAL, nrecs) :
		    offsetof(RINTERNAL, nrecs));
		delta = act > 0 ? (uint32_t)argp->adjust :
		    0U - (uint32_t)argp->adjust;
		__bam_put32(countp, __bam_get32(countp) + delta);
		if (argp->opflags & CADJUST_ROOT)
			PREV_PGNO(pagep) += delta;
		__db_rec_stamp(&ctx, pagep, act, &argp->lsn);
	}
	DB_REC_END(NULL, NULL);
}

/*
 * __bam_cdel_recover --
 *	An item marked deleted by a cursor (on a leaf pair, the data item
 *	after the key at indx); undo also clears the mark of the cursors
 *	standing there.
 */
DB_REC_FN(__bam_cdel_recover)
{
	uint32_t indx;
	uint8_t *ip;
	int act;

	DB_REC_BEGIN(BAM_CDEL_ARGS, __bam_cdel_read, NULL);
	DB_ERR(__db_rec_visit(&ctx, argp->pgno, &argp->lsn, BAM_CHECK_BOTH,
	    &act, &pagep));
	if (act != 0) {
		indx = argp->indx + (TYPE(pagep) == P_LBTREE ? 1U : 0U);
		DB_ERR(__bam_rec_item(&ctx, pagep, indx, BLEAF_HSIZE, &ip));
		if (act > 0)
			ip[2] |= B_DELETED;
		else {
			ip[2] &= (uint8_t)~B_DELETED;
			DB_ERR(__bam_cursors_mark_deleted(ctx.dbp, argp->pgno,
			    argp->indx, 0, NULL));
		}
		__db_rec_stamp(&ctx, pagep, act, &argp->lsn);
	}
	DB_REC_END(NULL, NULL);
}

/*
 * __bam_repl_recover --
 *	An item replaced in place: the new (redo) or old (undo) middle goes
 *	between the prefix and suffix the item kept.  The compared bytes are
 *	a leaf item's data, or an internal item from the byte after its type
 *	on (unused byte, child, count and key: len + 9 bytes).
 */
DB_REC_FN(__bam_repl_recover)
{
	DBC *dbc;
	DBT dbt;
	const DBT *mid;
	uint32_t len;
	uint8_t *bytes, *ip;
	int act, internal;

	dbc = NULL;
	memset(&dbt, 0, sizeof(dbt));
	DB_REC_BEGIN(BAM_REPL_ARGS, __bam_repl_read, &dbc);
	DB_ERR(__db_rec_visit(&ctx, argp->pgno, &argp->lsn, BAM_CHECK_BOTH,
	    &act, &pagep));
	if (act == 0)
		goto done;
	internal = TYPE(pagep) == P_IBTREE;
	DB_ERR(__bam_rec_item(&ctx, pagep, argp->indx,
	    internal ? BINTERNAL_HSIZE : BLEAF_HSIZE, &ip));
	len = __bam_get16(ip);
	if (internal) {
		bytes = ip + 3;
		if (B_TYPE(ip[2]) == B_OVFLREF)
			len = BOVFLREF_SIZE;
		len += BINTERNAL_HSIZE - 3;
	} else {
		bytes = ip + BLEAF_HSIZE;
		if (B_TYPE(ip[2]) != B_ONPAGE) {
			ret = __db_page_format_error(env, argp->pgno);
			goto err;
		}
	}
	/* The kept bytes must be the item's own. */
	mid = act > 0 ? &argp->repl : &argp->orig;
	if ((uint64_t)(bytes - (uint8_t *)pagep) + len > ctx.dbp->page_size ||
	    (uint64_t)argp->prefix + argp->suffix > len) {
		ret = __db_page_format_error(env, argp->pgno);
		goto err;
	}
	/* The new item must fit where the old one was and the free space. */
	dbt.size = argp->prefix + argp->suffix + mid->size;
	if (dbt.size > ctx.dbp->page_size || BLEAF_PSIZE(dbt.size) >
	    BLEAF_PSIZE(len) + (uint32_t)P_FREESPACE(ctx.dbp, pagep)) {
		ret = __db_page_format_error(env, argp->pgno);
		goto err;
	}
	DB_ERR(__os_malloc(env, dbt.size == 0 ? 1 : dbt.size, &dbt.data));
	memcpy(dbt.data, bytes, argp->prefix);
	if (mid->size != 0)
		memcpy((uint8_t *)dbt.data + argp->prefix, mid->data,
		    mid->size);
	memcpy((uint8_t *)dbt.data + argp->prefix + mid->size,
	    bytes + len - argp->suffix, argp->suffix);
	DB_ERR(__bam_item_replace(dbc, pagep, argp->indx, &dbt,
	    argp->isdeleted));
	/* An undone replacement of a deleted leaf item stays deleted. */
	if (act < 0 && argp->isdeleted && pagep->level == LEAF_LEVEL) {
		DB_ERR(__bam_rec_item(&ctx, pagep, argp->indx, BLEAF_HSIZE,
		    &ip));
		ip[2] |= B_DELETED;
	}
	__db_rec_stamp(&ctx, pagep, act, &argp->lsn);
done:	DB_REC_END(dbc, dbt.data);
}

/*
 * __bam_curadj_recover --
 *	Cursors of another transaction a child transaction moved: only an
 *	abort moves them back.
 */
int
__bam_curadj_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	BAM_CURADJ_ARGS *argp;
	DB_REC_CTX ctx;
	DBC *dbc;
	int32_t adjust;
	int ret, skip;

	ret = 0;
	dbc = NULL;
	DB_RET(__bam_curadj_read(env, rec->data, rec->size, &argp));
	if (op != DB_RECOP_ABORT)
		goto done;
	DB_ERR(__db_rec_file(env, &argp->hdr, argp->fileid, &ctx, lsnp, op,
	    info, &skip));
	if (skip)
		goto err;
	DB_ERR(__db_cursor_int(ctx.dbp, ctx.ip, NULL, DBC_RECOVER, &dbc));
	switch (argp->mode) {
	case CURADJ_INDEX_SHIFT:
		/*
		 * The shift moved the cursors at from_indx or after by the
		 * logged adjustment, so they now stand at from_indx +
		 * adjustment or after: those move back.  After a delete
		 * that range begins below from_indx.
		 */
		/* Unsigned: a damaged record's values must not overflow. */
		adjust = (int32_t)(0U - argp->first_indx);
		ret = __bam_cursors_shift_index(dbc, argp->from_pgno,
		    argp->from_indx + argp->first_indx, adjust);
		break;
	case CURADJ_DUP_MOVE:
		ret = __bam_cursors_undo_dup_move(ctx.dbp, argp->first_indx,
		    argp->from_pgno, argp->from_indx, argp->to_indx);
		break;
	case CURADJ_REVERSE_SPLIT:
		ret = __bam_cursors_reverse_split(dbc, argp->to_pgno,
		    argp->from_pgno);
		break;
	case CURADJ_SPLIT:
		ret = __bam_cursors_undo_split(ctx.dbp, argp->from_pgno,
		    argp->to_pgno, argp->left_pgno, argp->from_indx);
		break;
	case CA_MERGE:
		__bam_compact_cursors_unmerge(ctx.dbp, argp->to_pgno,
		    argp->from_pgno, argp->first_indx, argp->from_indx);
		break;
	default:
		break;
	}
	if (ret != 0)
		goto err;
done:	*lsnp = argp->hdr.prev_lsn;
err:	return (__db_rec_end(env, dbc, NULL, argp, ret));
}

/*
 * __bam_rcuradj_recover --
 *	Recno cursors of another transaction renumbered by a child
 *	transaction: only an abort takes the renumbering back, through a
 *	recno cursor standing where the change was made.  A delete is taken
 *	back as a store into the deleted position, an insert as a delete.
 */
int
__bam_rcuradj_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	BAM_RCURADJ_ARGS *argp;
	BT_CURSOR *cp;
	DB_REC_CTX ctx;
	DBC *dbc, *rdbc;
	uint32_t kind;
	int ret, skip;

	ret = 0;
	dbc = rdbc = NULL;
	DB_RET(__bam_rcuradj_read(env, rec->data, rec->size, &argp));
	if (op != DB_RECOP_ABORT || argp->mode > RCURADJ_INSERT_CURRENT)
		goto done;
	DB_ERR(__db_rec_file(env, &argp->hdr, argp->fileid, &ctx, lsnp, op,
	    info, &skip));
	if (skip)
		goto err;
	DB_ERR(__db_cursor_int(ctx.dbp, ctx.ip, NULL, DBC_RECOVER, &dbc));
	DB_ERR(__db_cursor_alloc(ctx.dbp, ctx.ip, NULL, DB_RECNO, argp->root,
	    0, NULL, &rdbc));
	cp = BT_CURSOR_OF(rdbc);
	cp->flags |= C_RENUMBER;
	cp->recno = argp->recno;
	if (argp->mode == RCURADJ_DELETE) {
		cp->flags |= C_DELETED;
		cp->order = argp->order;
		kind = RCURADJ_INSERT_CURRENT;
	} else {
		cp->flags &= ~(uint32_t)C_DELETED;
		cp->order = 0;
		kind = RCURADJ_DELETE;
	}
	DB_ERR(__ram_cursors_adjust(rdbc, kind, NULL));
done:	*lsnp = argp->hdr.prev_lsn;
err:	if (rdbc != NULL) {
		/* Its position is no deleted record to clean up at close. */
		BT_CURSOR_OF(rdbc)->flags &= ~(uint32_t)C_DELETED;
		DB_TRET(__dbc_release(rdbc));
	}
	return (__db_rec_end(env, dbc, NULL, argp, ret));
}

/*
 * __bam_relink_recover --
 *	Page pgno left its sibling chain (replaced there by new_pgno when
 *	not 0): only its neighbours' links changed.
 */
DB_REC_FN(__bam_relink_recover)
{
	int act;

	DB_REC_BEGIN(BAM_RELINK_ARGS, __bam_relink_read, NULL);
	if (argp->next != PGNO_INVALID) {
		DB_ERR(__db_rec_visit(&ctx, argp->next, &argp->lsn_next,
		    BAM_CHECK_BOTH, &act, &pagep));
		if (act != 0) {
			PREV_PGNO(pagep) = act < 0 ? argp->pgno :
			    argp->new_pgno != PGNO_INVALID ? argp->new_pgno :
			    argp->prev;
			__db_rec_stamp(&ctx, pagep, act, &argp->lsn_next);
		}
		DB_ERR(__db_rec_page_put(&ctx, &pagep, 0));
	}
	if (argp->prev != PGNO_INVALID) {
		DB_ERR(__db_rec_visit(&ctx, argp->prev, &argp->lsn_prev,
		    BAM_CHECK_BOTH, &act, &pagep));
		if (act != 0) {
			NEXT_PGNO(pagep) = act < 0 ? argp->pgno :
			    argp->new_pgno != PGNO_INVALID ? argp->new_pgno :
			    argp->next;
			__db_rec_stamp(&ctx, pagep, act, &argp->lsn_prev);
		}
		DB_ERR(__db_rec_page_put(&ctx, &pagep, 0));
	}
	DB_REC_END(NULL, NULL);
}

/*
 * __bam_relink_43_recover --
 *	The old relink record only takes a page out of its chain; its undo
 *	also gives the removed page its links and LSN back.
 */
DB_REC_FN(__bam_relink_43_recover)
{
	int act;

	DB_REC_BEGIN(BAM_RELINK_43_ARGS, __bam_relink_43_read, NULL);
	DB_ERR(__db_rec_visit(&ctx, argp->pgno, &argp->lsn, BAM_CHECK_SEQ,
	    &act, &pagep));
	if (act < 0) {
		NEXT_PGNO(pagep) = argp->next;
		PREV_PGNO(pagep) = argp->prev;
	}
	if (act != 0)
		__db_rec_stamp(&ctx, pagep, act, &argp->lsn);
	DB_ERR(__db_rec_page_put(&ctx, &pagep, 0));
	if (argp->next != PGNO_INVALID) {
		DB_ERR(__db_rec_visit(&ctx, argp->next, &argp->lsn_next,
		    BAM_CHECK_SEQ, &act, &pagep));
		if (act != 0) {
			PREV_PGNO(pagep) = act > 0 ? argp->prev : argp->pgno;
			__db_rec_stamp(&ctx, pagep, act, &argp->lsn_next);
		}
		DB_ERR(__db_rec_page_put(&ctx, &pagep, 0));
	}
	if (argp->prev != PGNO_INVALID) {
		DB_ERR(__db_rec_visit(&ctx, argp->prev, &argp->lsn_prev,
		    BAM_CHECK_SEQ, &act, &pagep));
		if (act != 0) {
			NEXT_PGNO(pagep) = act > 0 ? argp->next : argp->pgno;
			__db_rec_stamp(&ctx, pagep, act, &argp->lsn_prev);
		}
		DB_ERR(__db_rec_page_put(&ctx, &pagep, 0));
	}
	DB_REC_END(NULL, NULL);
}

/*
 * BAM_MERGE_IN --
 *	What the two merge forms give their common recovery: page npgno's
 *	header (hp, or NULL for an old record without one), its k index
 *	entries (u16 offsets into npgno) and its item bytes.
 */
typedef struct __bam_merge_in {
	uint32_t pgno, npgno;
	const DB_LSN *lsn, *nlsn;
	PAGE	*hp;
	const uint16_t *ind;
	uint32_t k;
	const uint8_t *data;
	uint32_t dsize;
	int	 reinit;	/* pgno becomes a copy of npgno's header. */
	int	 old;		/* merge_44. */
} BAM_MERGE_IN;

/*
 * Put npgno's items (or an overflow page's bytes) on page p: at the
 * start of the data area for an overflow page, else below p's own items
 * with the index entries moved by shift (0: copied as they are).
 */
static int
__bam_merge_put_items(DB_REC_CTX *ctx, PAGE *p, BAM_MERGE_IN *m, int ovfl,
    uint32_t shift, uint32_t first_slot)
{
	uint16_t *inp;
	uint32_t i, overhead, psize;

	psize = ctx->dbp->page_size;
	overhead = P_OVERHEAD(ctx->dbp);
	if (ovfl) {
		if (m->dsize > psize - overhead)
			return (__db_page_format_error(ctx->env, PGNO(p)));
		NUM_ENT(p) = NUM_ENT(m->hp);
		HOFFSET(p) = HOFFSET(m->hp);
		memcpy((uint8_t *)p + overhead, m->data, m->dsize);
		return (0);
	}
	DB_RET(__bam_rec_page_check(ctx, p, PGNO(p)));
	/* Entries kept as logged need the page as the move left it. */
	if (shift == 0 && (uint32_t)P_HOFFSET_END(p) != psize)
		return (__db_page_format_error(ctx->env, PGNO(p)));
	if (first_slot > NUM_ENT(p) ||
	    (uint64_t)overhead + 2U * ((uint64_t)first_slot + m->k) +
	    m->dsize > (uint32_t)P_HOFFSET_END(p))
		return (__db_page_format_error(ctx->env, PGNO(p)));
	/*
	 * Every moved entry must point into the moved bytes, and (items
	 * taking multiples of 4 bytes) stay on a 4-byte boundary.
	 */
	if (m->dsize % 4 != 0)
		return (__db_page_format_error(ctx->env, PGNO(p)));
	for (i = 0; i < m->k; ++i)
		if (m->ind[i] < psize - m->dsize || m->ind[i] >= psize ||
		    m->ind[i] % 4 != 0)
			return (__db_page_format_error(ctx->env, PGNO(p)));
	memcpy((uint8_t *)p + P_HOFFSET_END(p) - m->dsize, m->data, m->dsize);
	inp = P_INP(ctx->dbp, p);
	for (i = 0; i < m->k; ++i)
		inp[first_slot + i] = (uint16_t)(m->ind[i] - shift);
	HOFFSET(p) = (uint16_t)(P_HOFFSET_END(p) - m->dsize);
	NUM_ENT(p) = (uint16_t)(first_slot + m->k);
	return (0);
}

/*
 * __bam_merge_common --
 *	Compaction moved page npgno's contents onto page pgno: appended
 *	behind pgno's items, or (reinit) copied whole onto the empty pgno.
 */
static int
__bam_merge_common(DB_REC_CTX *ctx, DBC *dbc, BAM_MERGE_IN *m)
{
	PAGE *pagep;
	uint32_t j, n, nbytes, psize;
	int act, ovfl, ret;

	ret = 0;
	pagep = NULL;
	psize = ctx->dbp->page_size;
	DB_ERR(__db_rec_visit(ctx, m->pgno, m->lsn, BAM_UNDO_ANY |
	    (m->old ? BAM_CHECK_SEQ : BAM_CHECK_BOTH), &act, &pagep));
	if (act > 0) {
		if (m->reinit && NUM_ENT(pagep) != 0) {
			ret = __db_page_format_error(ctx->env, m->pgno);
			goto err;
		}
		if (m->reinit)
			P_INIT(pagep, psize, m->pgno, PREV_PGNO(m->hp),
			    NEXT_PGNO(m->hp), m->hp->level, TYPE(m->hp));
		ovfl = TYPE(pagep) == P_OVERFLOW && !m->old;
		if (ovfl && m->hp == NULL) {
			ret = __db_page_format_error(ctx->env, m->pgno);
			goto err;
		}
		DB_ERR(__bam_merge_put_items(ctx, pagep, m, ovfl,
		    psize - (uint32_t)P_HOFFSET_END(pagep), NUM_ENT(pagep)));
	} else if (act < 0) {
		if (m->old || TYPE(pagep) != P_OVERFLOW) {
			if (m->k > NUM_ENT(pagep)) {
				ret = __db_page_format_error(ctx->env,
				    m->pgno);
				goto err;
			}
			/* A key two pairs share goes with its slot alone. */
			for (n = 0; n < m->k; ++n) {
				j = NUM_ENT(pagep) - 1U;
				if (j >= 2 && P_INP(ctx->dbp, pagep)[j] ==
				    P_INP(ctx->dbp, pagep)[j - 2]) {
					--NUM_ENT(pagep);
					continue;
				}
				DB_ERR(__bam_item_size(ctx->dbp, pagep, j,
				    &nbytes));
				DB_ERR(__db_item_delete(dbc, pagep, j, nbytes));
			}
			if (m->old && m->k == 0)
				HOFFSET(pagep) = (uint16_t)psize;
		} else
			HOFFSET(pagep) = (uint16_t)psize;
	}
	if (act != 0)
		__db_rec_stamp(ctx, pagep, act, m->lsn);
	DB_ERR(__db_rec_page_put(ctx, &pagep, 0));

	/* The page the contents came from. */
	DB_ERR(__db_rec_visit(ctx, m->npgno, m->nlsn,
	    BAM_CHECK_SEQ | BAM_UNDO_ANY, &act, &pagep));
	if (act > 0) {
		HOFFSET(pagep) = (uint16_t)psize;
		NUM_ENT(pagep) = 0;
	} else if (act < 0) {
		ovfl = TYPE(pagep) == P_OVERFLOW && !m->old;
		if (ovfl && m->hp == NULL) {
			ret = __db_page_format_error(ctx->env, m->npgno);
			goto err;
		}
		DB_ERR(__bam_merge_put_items(ctx, pagep, m, ovfl, 0,
		    m->old ? 0 : NUM_ENT(pagep)));
	}
	if (act != 0)
		__db_rec_stamp(ctx, pagep, act, m->nlsn);
err:	return (__db_rec_page_put(ctx, &pagep, ret));
}

/*
 * __bam_merge_image --
 *	A private copy of a merge record's header image (and, on a
 *	big-endian host, of its item bytes) in host order; its index array
 *	must lie inside it.
 */
static int
__bam_merge_image(DB_REC_CTX *ctx, DBT *hdr, DBT *data, uint8_t **bufp,
    BAM_MERGE_IN *m)
{
	DBT d;
	uint32_t overhead, psize;
	uint8_t *buf;
	int ret;

	ret = 0;
	*bufp = NULL;
	psize = ctx->dbp->page_size;
	overhead = P_OVERHEAD(ctx->dbp);
	if (hdr->size < overhead || hdr->size > psize || data->size > psize)
		return (__db_page_format_error(ctx->env, m->npgno));
	DB_RET(__os_malloc(ctx->env, (size_t)hdr->size + data->size, &buf));
	memcpy(buf, hdr->data, hdr->size);
	if (data->size != 0)
		memcpy(buf + hdr->size, data->data, data->size);
	m->hp = (PAGE *)buf;
	m->data = buf + hdr->size;
	m->dsize = data->size;
	if (__db_isbigendian()) {
		d = *data;
		d.data = buf + hdr->size;
		DB_ERR(__db_swap_logged_page(ctx->dbp, buf, hdr->size, &d, 1));
	}
	if (TYPE(m->hp) != P_OVERFLOW) {
		m->k = NUM_ENT(m->hp);
		if ((uint64_t)overhead + 2U * m->k > hdr->size) {
			ret = __db_page_format_error(ctx->env, m->npgno);
			goto err;
		}
		m->ind = P_INP(ctx->dbp, m->hp);
	}
	*bufp = buf;
	buf = NULL;
err:	if (buf != NULL)
		__os_free(ctx->env, buf);
	return (ret);
}

DB_REC_FN(__bam_merge_recover)
{
	BAM_MERGE_IN m;
	DBC *dbc;
	uint8_t *buf;

	dbc = NULL;
	buf = NULL;
	DB_REC_BEGIN(BAM_MERGE_ARGS, __bam_merge_read, &dbc);
	memset(&m, 0, sizeof(m));
	m.pgno = argp->pgno;
	m.npgno = argp->npgno;
	m.lsn = &argp->lsn;
	m.nlsn = &argp->nlsn;
	m.reinit = argp->pg_copy != 0;
	DB_ERR(__bam_merge_image(&ctx, &argp->hdrdbt, &argp->data, &buf, &m));
	DB_ERR(__bam_merge_common(&ctx, dbc, &m));
	DB_REC_END(dbc, buf);
}

/*
 * __bam_merge_44_recover --
 *	The old merge record: the index entries in a field of their own, the
 *	header present only when the receiving page is re-initialised, and
 *	nothing converted between byte orders.
 */
DB_REC_FN(__bam_merge_44_recover)
{
	BAM_MERGE_IN m;
	DBC *dbc;
	uint8_t *buf;
	uint32_t psize;

	dbc = NULL;
	buf = NULL;
	DB_REC_BEGIN(BAM_MERGE_44_ARGS, __bam_merge_44_read, NULL);
	psize = ctx.dbp->page_size;
	DB_ERR(__db_cursor_int(ctx.dbp, ctx.ip, NULL, DBC_RECOVER, &dbc));
	memset(&m, 0, sizeof(m));
	m.pgno = argp->pgno;
	m.npgno = argp->npgno;
	m.lsn = &argp->lsn;
	m.nlsn = &argp->nlsn;
	m.old = 1;
	if (argp->hdrdbt.size > psize || argp->data.size > psize ||
	    argp->ind.size > psize || argp->ind.size % 2 != 0 ||
	    (argp->hdrdbt.size != 0 && argp->hdrdbt.size < SIZEOF_PAGE)) {
		ret = __db_page_format_error(env, argp->npgno);
		goto err;
	}
	/* Aligned copies: header, index entries, item bytes. */
	DB_ERR(__os_malloc(env, (size_t)SIZEOF_PAGE + argp->ind.size +
	    argp->data.size + 2, &buf));
	if (argp->hdrdbt.size != 0) {
		memcpy(buf, argp->hdrdbt.data, SIZEOF_PAGE);
		m.hp = (PAGE *)buf;
		m.reinit = 1;
	}
	m.ind = (const uint16_t *)(buf + SIZEOF_PAGE + 2);
	memcpy(buf + SIZEOF_PAGE + 2, argp->ind.data, argp->ind.size);
	m.k = argp->ind.size / 2;
	m.data = buf + SIZEOF_PAGE + 2 + argp->ind.size;
	memcpy(buf + SIZEOF_PAGE + 2 + argp->ind.size, argp->data.data,
	    argp->data.size);
	m.dsize = argp->data.size;
	DB_ERR(__bam_merge_common(&ctx, dbc, &m));
	DB_REC_END(dbc, buf);
}

/*
 * __bam_pgno_recover --
 *	Compaction moved a page: item indx of page pgno referred to opgno
 *	and now to npgno.  An internal entry with an overflow key holds two
 *	page numbers (its child's and its key chain's); the one that names
 *	opgno (redo) or npgno (undo) is the one that moved.  Page npgno's
 *	type cannot tell: on disk it may already be a later use of the page.
 */
DB_REC_FN(__bam_pgno_recover)
{
	uint32_t field;
	uint8_t *ip;
	int act;

	DB_REC_BEGIN(BAM_PGNO_ARGS, __bam_pgno_read, NULL);
	DB_ERR(__db_rec_visit(&ctx, argp->pgno, &argp->lsn,
	    BAM_CHECK_BOTH | BAM_UNDO_ANY | BAM_NO_DIRTY, &act, &pagep));
	if (act == 0)
		goto done;
	switch (TYPE(pagep)) {
	case P_IBTREE:
		DB_ERR(__bam_rec_item(&ctx, pagep, argp->indx,
		    BINTERNAL_HSIZE, &ip));
		field = offsetof(BINTERNAL, pgno);
		if (B_TYPE(ip[2]) == B_OVFLREF) {
			DB_ERR(__bam_rec_item(&ctx, pagep, argp->indx,
			    BINTERNAL_HSIZE + BOVFLREF_SIZE, &ip));
			if (__bam_get32(ip + field) != (act > 0 ?
			    argp->opgno : argp->npgno))
				field = BINTERNAL_HSIZE +
				    offsetof(BOVFLREF, pgno);
		}
		break;
	case P_RECNO_INTERNAL:
		DB_ERR(__bam_rec_item(&ctx, pagep, argp->indx, RINTERNAL_SIZE,
		    &ip));
		field = offsetof(RINTERNAL, pgno);
		break;
	default:
		DB_ERR(__bam_rec_item(&ctx, pagep, argp->indx, BOVFLREF_SIZE,
		    &ip));
		field = offsetof(BOVFLREF, pgno);
		break;
	}
	DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
	/* Making the page writable may have moved it. */
	ip = (uint8_t *)pagep + P_INP(ctx.dbp, pagep)[argp->indx];
	__bam_put32(ip + field, act > 0 ? argp->npgno : argp->opgno);
	__db_rec_stamp(&ctx, pagep, act, &argp->lsn);
done:	DB_REC_END(NULL, NULL);
}

/* The recovery functions, in entry order. */
static const DB_RECOVERY_ENTRY __bam_recovery_fns[] = {
	{ __bam_split_recover, DB___bam_split },
	{ __bam_rsplit_recover, DB___bam_rsplit },
	{ __bam_adj_recover, DB___bam_adj },
	{ __bam_cadjust_recover, DB___bam_cadjust },
	{ __bam_cdel_recover, DB___bam_cdel },
	{ __bam_repl_recover, DB___bam_repl },
	{ __bam_root_recover, DB___bam_root },
	{ __bam_curadj_recover, DB___bam_curadj },
	{ __bam_rcuradj_recover, DB___bam_rcuradj },
	{ __bam_relink_recover, DB___bam_relink },
	{ __bam_merge_recover, DB___bam_merge },
	{ __bam_pgno_recover, DB___bam_pgno },
};

/*
 * __bam_register_recovery --
 *	Enter the B-tree recovery functions; the first failure ends it.
 */
int
__bam_register_recovery(ENV *env, DB_RECOVERY_TABLE *table)
{
	return (DB_ADD_RECOVERY_LIST(env, table, __bam_recovery_fns));
}

/*
 * __bam_register_recovery_old --
 *	Over the current entries, the functions of the older record forms
 *	of a log of format version log_version.
 */
int
__bam_register_recovery_old(ENV *env, DB_RECOVERY_TABLE *table,
    uint32_t log_version)
{
	if (log_version == 8 || (log_version >= 10 && log_version <= 14))
		DB_RET(__db_add_recovery_int(env, table,
		    __bam_split_42_recover, DB___bam_split));
	if (log_version == 10)
		DB_RET(__db_add_recovery_int(env, table,
		    __bam_relink_43_recover, DB___bam_relink));
	if (log_version >= 11 && log_version <= 13)
		DB_RET(__db_add_recovery_int(env, table,
		    __bam_merge_44_recover, DB___bam_merge));
	return (0);
}
