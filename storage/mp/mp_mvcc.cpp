/*
 * mp/mp_mvcc.cpp --
 *	Multiversion buffers.  The versions of one page are linked newest to
 *	oldest in a version chain (BH vc) and only the newest sits in its
 *	bucket's hash_bucket.  To save cache memory, the allocator
 *	(mp/mp_alloc.cpp) may move the image of an old version out to a
 *	freezer file, leaving a 96-byte frozen header (BH_FROZEN_HDR) in the
 *	chain in its place; a reader that needs the version thaws it into a
 *	buffer again, and a version nobody can see is dropped.
 *
 *	Freezer file "__db.freezer.<region>.<bucket>.<pagesize/1024>K", in the
 *	home, one per bucket and page size; a sequence of page-size slots.
 *	Slot 0 holds the header, three u32 in host byte order:
 *
 *	  offset  field     meaning
 *	       0  magic     MPOOL_FREEZER_MAGIC
 *	       4  freepgno  first free slot, 0 = none; a free slot holds the
 *	                    next free slot in its first 4 bytes (0 ends it)
 *	       8  maxpgno   highest slot in use; the file holds 0..maxpgno
 *
 *	Slots 1..maxpgno hold page images as the buffer held them, or are
 *	free.  The file is created owner-only: the images are the cache's
 *	in-memory pages.  It is only ever touched under its bucket's latch
 *	held exclusively, which also covers the chain changes.
 *
 *	Frozen-header life: on frozen_free (mtx_region) -> in a chain
 *	(__memp_bh_freeze) -> thawed or dropped (__memp_bh_thaw) -> back on
 *	frozen_free when its last pin goes (BH_THAWED marks one still pinned).
 */
#include "kdb_int.h"
#include "mp/mp_int.h"

/* Freezer files hold page images: owner read and write only. */
#define	MP_FREEZER_MODE		0600

/* Header words of a freezer file. */
#define	MP_FZ_MAGIC		0
#define	MP_FZ_FREEPGNO		1
#define	MP_FZ_MAXPGNO		2
#define	MP_FZ_HDR_WORDS		3

/* Slots collected at first when the free chain is sorted. */
#define	MP_FZ_LIST_INIT		100

int
__memp_bh_owner_set(DB_MPOOL *dbmp, MPOOLFILE *mfp, BH *bhp, TXN_RECORD *td)
{
	ENV *env;

	env = dbmp->env;
	if (td == NULL) {
		__db_errx(env,
		    "%s: non-transactional update to a multiversion file",
		    __memp_mpoolfile_name(dbmp, mfp));
		return (EINVAL);
	}
	if (bhp->td_off != INVALID_ROFF) {
		DB_ASSERT(env, __txn_record_addr(env, bhp->td_off) == td);
		return (0);
	}
	bhp->td_off = __txn_record_off(env, td);
	return (__txn_hold_buffer_ref(env, td));
}

int
__memp_freezer_pgno_compare(const void *a, const void *b)
{
	return ((int)(*(const db_pgno_t *)a - *(const db_pgno_t *)b));
}

/* The resolved path of the freezer file of a bucket and page size. */
static int
__memp_freezer_path(DB_MPOOL *dbmp, REGINFO *infop, DB_MPOOL_BUCKET *hp,
    uint32_t pagesize, char **pathp)
{
	char name[64];

	(void)snprintf(name, sizeof(name), MPOOL_FREEZER_NAME,
	    (unsigned long)(infop - dbmp->reginfo),
	    (unsigned long)(hp - MP_HTAB(infop)),
	    (unsigned long)(pagesize / 1024));
	return (__env_path_resolve(dbmp->env,
	    FILE_KIND_NONE, name, NULL, pathp));
}

/* Read or write n bytes at slot pgno, offset off; a short read is EIO. */
static int
__memp_fz_io(ENV *env, int op, DB_FH *fhp, db_pgno_t pgno, uint32_t pagesize,
    uint32_t off, uint32_t n, void *buf)
{
	size_t nio;
	int ret;

	if ((ret = __os_io(env, op, fhp, pgno, pagesize, off, n,
	    (uint8_t *)buf, &nio)) != 0)
		return (ret);
	return (nio == n ? 0 : EIO);
}

/* Read the header; a wrong magic number is a damaged file. */
static int
__memp_fz_header(ENV *env, DB_FH *fhp, uint32_t pagesize, uint32_t *hdr)
{
	int ret;

	if ((ret = __memp_fz_io(env, DB_IO_READ, fhp, 0, pagesize, 0,
	    MP_FZ_HDR_WORDS * sizeof(uint32_t), hdr)) != 0)
		return (ret == EIO ? EINVAL : ret);
	if (hdr[MP_FZ_MAGIC] != MPOOL_FREEZER_MAGIC ||
	    hdr[MP_FZ_FREEPGNO] > hdr[MP_FZ_MAXPGNO])
		return (EINVAL);
	return (0);
}

/*
 * __memp_bh_freeze --
 *	Move the image of buffer bhp to its bucket's freezer file and put a
 *	frozen header in the chain on its newer side.  The caller holds the
 *	buffer's latch exclusively, a pin on it and no bucket latch; the
 *	buffer stays latched and pinned, for the caller to free.
 *	*need_frozenp is set when no free frozen header is left.
 */
int
__memp_bh_freeze(DB_MPOOL *dbmp, REGINFO *infop, DB_MPOOL_BUCKET *hp,
    BH *bhp, int *need_frozenp)
{
	BH_FROZEN_BLOCK *block;
	BH_FROZEN_HDR *frozen_bhp;
	DB_FH *fhp;
	DB_SH_LINK *l;
	ENV *env;
	MPOOL *c_mp;
	MPOOLFILE *mfp;
	db_mutex_t mutex;
	db_pgno_t newpgno, nextfree;
	uint32_t hdr[MP_FZ_HDR_WORDS], pagesize;
	char *real_name;
	int created, h_locked, newest, ret, t_ret;

	env = dbmp->env;
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, bhp->mtx_buf));
	c_mp = (MPOOL *)infop->primary;
	mfp = MP_MFP(dbmp, bhp->mfp_off);
	pagesize = MFP_PAGESIZE(mfp);
	frozen_bhp = NULL;
	fhp = NULL;
	real_name = NULL;
	created = h_locked = 0;

	/* A header: a free one, or a new one-header block. */
	if ((ret = MUTEX_LOCK(env, c_mp->mtx_region)) != 0)
		return (ret);
	if ((l = __sh_first(&c_mp->frozen_free)) != NULL) {
		__sh_remove(&c_mp->frozen_free, l);
		frozen_bhp = SH_ELEM(l, BH_FROZEN_HDR, h.bucket_link);
		*need_frozenp = __sh_empty(&c_mp->frozen_free);
	} else {
		*need_frozenp = 1;
		if (__env_region_alloc(infop,
		    sizeof(BH_FROZEN_BLOCK), &block) == 0) {
			memset(block, 0, sizeof(*block));
			frozen_bhp = &block->hdr[0];
			frozen_bhp->h.mtx_buf = MUTEX_INVALID;
			__sh_insert_tail(&c_mp->frozen_alloc, &block->link);
		}
	}
	if ((ret = MUTEX_UNLOCK(env, c_mp->mtx_region)) != 0)
		return (ret);
	if (frozen_bhp == NULL) {
		ret = ENOMEM;
		goto err;
	}

	if ((ret = __memp_freezer_path(dbmp,
	    infop, hp, pagesize, &real_name)) != 0)
		goto err;

	if ((ret = MUTEX_LOCK(env, hp->mtx_hash)) != 0)
		goto err;
	h_locked = 1;
	DB_ASSERT(env, BH_FLAG_ISSET(bhp, BH_EXCLUSIVE) &&
	    !BH_FLAG_ISSET(bhp, BH_FROZEN));
	if (BH_REFCOUNT(bhp) > 1 || BH_FLAG_ISSET(bhp, BH_DIRTY)) {
		ret = EBUSY;
		goto err;
	}

	if ((ret = __os_open(env, real_name, 0,
	    DB_OS_CREATE | DB_OS_EXCL, MP_FREEZER_MODE, &fhp)) == 0) {
		created = 1;
		hdr[MP_FZ_MAGIC] = MPOOL_FREEZER_MAGIC;
		hdr[MP_FZ_FREEPGNO] = hdr[MP_FZ_MAXPGNO] = 0;
		if ((ret = __memp_fz_io(env, DB_IO_WRITE, fhp, 0, pagesize,
		    0, sizeof(hdr), hdr)) != 0)
			goto err;
	} else if (ret == EEXIST)
		ret = __os_open(env, real_name, 0, 0, 0, &fhp);
	if (ret != 0)
		goto err;

	if ((ret = __memp_fz_header(env, fhp, pagesize, hdr)) != 0)
		goto err;

	/* A free slot, or one past the last. */
	if (hdr[MP_FZ_FREEPGNO] != 0) {
		newpgno = hdr[MP_FZ_FREEPGNO];
		if ((ret = __memp_fz_io(env, DB_IO_READ, fhp, newpgno,
		    pagesize, 0, sizeof(nextfree), &nextfree)) != 0)
			goto err;
		if (nextfree > hdr[MP_FZ_MAXPGNO] || nextfree == newpgno) {
			ret = EINVAL;
			goto err;
		}
		if ((ret = __memp_fz_io(env, DB_IO_WRITE, fhp, 0, pagesize,
		    MP_FZ_FREEPGNO * sizeof(uint32_t),
		    sizeof(nextfree), &nextfree)) != 0)
			goto err;
	} else {
		newpgno = ++hdr[MP_FZ_MAXPGNO];
		if ((ret = __memp_fz_io(env, DB_IO_WRITE, fhp, 0, pagesize,
		    MP_FZ_MAXPGNO * sizeof(uint32_t), sizeof(uint32_t),
		    &hdr[MP_FZ_MAXPGNO])) != 0)
			goto err;
	}
	if ((ret = __memp_fz_io(env, DB_IO_WRITE, fhp, newpgno, pagesize,
	    0, pagesize, BH_BUF(bhp))) != 0)
		goto err;
	ret = __os_closehandle(env, fhp);
	fhp = NULL;
	if (ret != 0)
		goto err;

	/* The header: a copy of the buffer's BH with its own latch. */
	mutex = frozen_bhp->h.mtx_buf;
	memcpy(&frozen_bhp->h, bhp, sizeof(BH));
	frozen_bhp->h.mtx_buf = mutex;
	frozen_bhp->h.ref = 0;
	__sh_link_init(&frozen_bhp->h.bucket_link);
	__sh_link_init(&frozen_bhp->h.vc);
	if (mutex == MUTEX_INVALID && (ret = __mutex_alloc(env,
	    MUTEX_KIND_MPOOL_BH, DB_MUTEX_SHARED, &frozen_bhp->h.mtx_buf)) != 0)
		goto err;
	frozen_bhp->h.flags =
	    (uint16_t)((frozen_bhp->h.flags | BH_FROZEN) & ~BH_EXCLUSIVE);
	frozen_bhp->spgno = newpgno;
	if (frozen_bhp->h.td_off != INVALID_ROFF && (ret =
	    __txn_hold_buffer_ref(env,
	    __txn_record_addr(env, frozen_bhp->h.td_off))) != 0) {
		(void)__env_panic(env, ret);
		goto err;
	}

	/* Into the chain on the buffer's newer side. */
	newest = !SH_CHAIN_HASNEXT(&bhp->vc);
	__sh_chain_insert_after(&bhp->vc, &frozen_bhp->h.vc);
	if (newest) {
		MP_BUCKET_CHANGE_BEGIN(hp);
		__sh_insert_before(&hp->hash_bucket,
		    &bhp->bucket_link, &frozen_bhp->h.bucket_link);
		__sh_remove(&hp->hash_bucket, &bhp->bucket_link);
		MP_BUCKET_CHANGE_END(hp);
	}
	++hp->hash_frozen;
	h_locked = 0;
	if ((ret = MUTEX_UNLOCK(env, hp->mtx_hash)) != 0)
		goto out;

	/* The header counts as a buffer of the file. */
	if ((ret = MUTEX_LOCK(env, mfp->mutex)) != 0)
		goto out;
	__memp_block_count_add(mfp);
	ret = MUTEX_UNLOCK(env, mfp->mutex);
out:	__os_free(env, real_name);
	return (ret);

err:	if (fhp != NULL)
		(void)__os_closehandle(env, fhp);
	if (created)
		(void)__os_unlink(env, real_name, 0);
	if (h_locked)
		(void)MUTEX_UNLOCK(env, hp->mtx_hash);
	if (ret == 0)
		ret = EIO;
	if (frozen_bhp != NULL &&
	    (t_ret = MUTEX_LOCK(env, c_mp->mtx_region)) == 0) {
		__sh_insert_tail(&c_mp->frozen_free, &frozen_bhp->h.bucket_link);
		(void)MUTEX_UNLOCK(env, c_mp->mtx_region);
	}
	if (real_name != NULL)
		__os_free(env, real_name);
	if (ret != EBUSY && ret != ENOMEM)
		__db_err(env, ret, "__memp_bh_freeze");
	return (ret);
}

/*
 * __memp_fz_slot_free --
 *	Give slot spgno of an open freezer file back.  When the highest slots
 *	become free the file shrinks; when no slot is in use it is removed
 *	(*removedp set; the handle is then closed).
 */
static int
__memp_fz_slot_free(ENV *env, DB_FH *fhp, const char *path, uint32_t pagesize,
    uint32_t *hdr, db_pgno_t spgno, int *removedp)
{
	db_pgno_t *list, next, pgno;
	uint32_t cap, i, n, run;
	int ret;

	*removedp = 0;
	list = NULL;

	if (spgno != hdr[MP_FZ_MAXPGNO]) {
		if ((ret = __memp_fz_io(env, DB_IO_WRITE, fhp, spgno, pagesize,
		    0, sizeof(uint32_t), &hdr[MP_FZ_FREEPGNO])) != 0)
			return (ret);
		return (__memp_fz_io(env, DB_IO_WRITE, fhp, 0, pagesize,
		    MP_FZ_FREEPGNO * sizeof(uint32_t), sizeof(uint32_t),
		    &spgno));
	}

	/* Every free slot, plus this one, in ascending order. */
	cap = MP_FZ_LIST_INIT;
	if ((ret = __os_malloc(env, cap * sizeof(db_pgno_t), &list)) != 0)
		return (ret);
	n = 0;
	for (pgno = hdr[MP_FZ_FREEPGNO]; pgno != 0; pgno = next) {
		/* A chain longer than the file loops: damaged. */
		if (pgno > hdr[MP_FZ_MAXPGNO] || n >= hdr[MP_FZ_MAXPGNO]) {
			ret = EINVAL;
			goto err;
		}
		if (n + 1 >= cap) {
			cap *= 2;
			if ((ret = __os_realloc(env,
			    cap * sizeof(db_pgno_t), &list)) != 0)
				goto err;
		}
		list[n++] = pgno;
		if ((ret = __memp_fz_io(env, DB_IO_READ, fhp, pgno, pagesize,
		    0, sizeof(next), &next)) != 0)
			goto err;
	}
	list[n++] = spgno;
	qsort(list, n, sizeof(db_pgno_t), __memp_freezer_pgno_compare);

	/* The run of consecutive free slots that ends at the last one. */
	for (i = n - 1; i > 0 && list[i - 1] == list[i] - 1; --i)
		;
	run = n - i;

	if (run == hdr[MP_FZ_MAXPGNO]) {
		ret = __os_closehandle(env, fhp);
		if (ret == 0)
			ret = __os_unlink(env, path, 0);
		*removedp = 1;
		goto err;
	}

	hdr[MP_FZ_MAXPGNO] -= run;
	if ((ret = __os_truncate(env,
	    fhp, hdr[MP_FZ_MAXPGNO] + 1, pagesize)) != 0)
		goto err;
	n -= run;
	hdr[MP_FZ_FREEPGNO] = n == 0 ? 0 : list[0];
	if ((ret = __memp_fz_io(env, DB_IO_WRITE, fhp, 0, pagesize,
	    MP_FZ_FREEPGNO * sizeof(uint32_t), 2 * sizeof(uint32_t),
	    &hdr[MP_FZ_FREEPGNO])) != 0)
		goto err;
	for (i = 0; i < n; ++i) {
		next = i + 1 < n ? list[i + 1] : 0;
		if ((ret = __memp_fz_io(env, DB_IO_WRITE, fhp, list[i],
		    pagesize, 0, sizeof(next), &next)) != 0)
			goto err;
	}

err:	__os_free(env, list);
	return (ret);
}

/*
 * __memp_bh_thaw --
 *	Bring frozen version frozen_bhp back into buffer alloc_bhp, or with
 *	alloc_bhp NULL drop it.  The caller holds the bucket latch
 *	exclusively (released here) and a pin on the header (dropped here);
 *	with alloc_bhp it also holds the header's latch exclusively.  A
 *	header still pinned by others is marked BH_THAWED and goes back to
 *	frozen_free with its last pin.
 */
int
__memp_bh_thaw(DB_MPOOL *dbmp, REGINFO *infop, DB_MPOOL_BUCKET *hp,
    BH *frozen_bhp, BH *alloc_bhp)
{
	BH *older;
	DB_FH *fhp;
	ENV *env;
	MPOOL *c_mp;
	MPOOLFILE *mfp;
	db_mutex_t mutex;
	db_pgno_t spgno;
	uint32_t hdr[MP_FZ_HDR_WORDS], pagesize;
	char *real_name;
	int alloc_locked, h_locked, pinned, reached_zero, removed, ret;

	env = dbmp->env;
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, hp->mtx_hash));
	c_mp = (MPOOL *)infop->primary;
	mfp = MP_MFP(dbmp, frozen_bhp->mfp_off);
	pagesize = MFP_PAGESIZE(mfp);
	spgno = ((BH_FROZEN_HDR *)frozen_bhp)->spgno;
	fhp = NULL;
	real_name = NULL;
	h_locked = pinned = 1;
	alloc_locked = removed = 0;

	DB_ASSERT(env, BH_FLAG_ISSET(frozen_bhp, BH_FROZEN) &&
	    !BH_FLAG_ISSET(frozen_bhp, BH_THAWED));
	DB_ASSERT(env, alloc_bhp != NULL ||
	    SH_CHAIN_SINGLETON(&frozen_bhp->vc) ||
	    (SH_CHAIN_HASNEXT(&frozen_bhp->vc) &&
	    BH_OBSOLETE(dbmp, hp, frozen_bhp)));
	DB_ASSERT(env,
	    alloc_bhp == NULL || !BH_FLAG_ISSET(alloc_bhp, BH_FROZEN));

	if (alloc_bhp != NULL) {
		mutex = alloc_bhp->mtx_buf;
		memcpy(alloc_bhp, frozen_bhp, sizeof(BH));
		alloc_bhp->mtx_buf = mutex;
		__sh_link_init(&alloc_bhp->bucket_link);
		__sh_link_init(&alloc_bhp->vc);
		/* Nobody else can see the new buffer yet: no wait. */
		if ((ret = MUTEX_LOCK(env, alloc_bhp->mtx_buf)) != 0)
			goto err;
		alloc_locked = 1;
		alloc_bhp->ref = 1;
		alloc_bhp->flags = (uint16_t)(alloc_bhp->flags & ~BH_FROZEN);
	}

	if ((ret = __memp_freezer_path(dbmp,
	    infop, hp, pagesize, &real_name)) != 0)
		goto err;
	if ((ret = __os_open(env, real_name, 0, 0, 0, &fhp)) != 0)
		goto err;
	if ((ret = __memp_fz_header(env, fhp, pagesize, hdr)) != 0)
		goto err;
	if (spgno == 0 || spgno > hdr[MP_FZ_MAXPGNO]) {
		ret = EINVAL;
		goto err;
	}
	if (alloc_bhp != NULL && (ret = __memp_fz_io(env, DB_IO_READ, fhp,
	    spgno, pagesize, 0, pagesize, BH_BUF(alloc_bhp))) != 0)
		goto err;

	ret = __memp_fz_slot_free(env,
	    fhp, real_name, pagesize, hdr, spgno, &removed);
	if (removed)
		fhp = NULL;
	if (ret != 0)
		goto err;
	ret = fhp == NULL ? 0 : __os_closehandle(env, fhp);
	fhp = NULL;
	if (ret != 0)
		goto err;

	/* Chain changes, under the bucket latch. */
	MP_BUCKET_CHANGE_BEGIN(hp);
	if (alloc_bhp != NULL) {
		alloc_bhp->priority = c_mp->lru_count;
		__sh_chain_insert_after(&frozen_bhp->vc, &alloc_bhp->vc);
		if (!SH_CHAIN_HASNEXT(&alloc_bhp->vc)) {
			__sh_insert_before(&hp->hash_bucket,
			    &frozen_bhp->bucket_link, &alloc_bhp->bucket_link);
			__sh_remove(&hp->hash_bucket, &frozen_bhp->bucket_link);
		}
	} else if (!SH_CHAIN_HASNEXT(&frozen_bhp->vc)) {
		if ((older = BH_OLDER(frozen_bhp)) != NULL)
			__sh_insert_after(&hp->hash_bucket,
			    &frozen_bhp->bucket_link, &older->bucket_link);
		__sh_remove(&hp->hash_bucket, &frozen_bhp->bucket_link);
	}
	__sh_chain_remove(&frozen_bhp->vc);
	MP_BUCKET_CHANGE_END(hp);
	if (alloc_bhp == NULL && frozen_bhp->td_off != INVALID_ROFF &&
	    (ret = __txn_drop_buffer_ref(env, __txn_record_addr(env,
	    frozen_bhp->td_off), MUTEX_INVALID)) != 0) {
		(void)__env_panic(env, ret);
		goto err;
	}
	frozen_bhp->td_off = INVALID_ROFF;
	if (alloc_bhp != NULL)
		++hp->hash_thawed;
	else
		++hp->hash_frozen_freed;

	reached_zero = __atomic_sub_fetch(&frozen_bhp->ref, 1,
	    __ATOMIC_ACQ_REL) == 0;
	alloc_locked = pinned = 0;
	if (!reached_zero)
		BH_FLAG_SET(frozen_bhp, BH_THAWED);
	h_locked = 0;
	if ((ret = MUTEX_UNLOCK(env, hp->mtx_hash)) != 0)
		goto err;
	if (BH_FLAG_ISSET(frozen_bhp, BH_EXCLUSIVE)) {
		BH_FLAG_CLR(frozen_bhp, BH_EXCLUSIVE);
		if ((ret = MUTEX_UNLOCK(env, frozen_bhp->mtx_buf)) != 0)
			goto err;
	}
	if (reached_zero) {
		if ((ret = MUTEX_LOCK(env, c_mp->mtx_region)) != 0)
			goto err;
		__sh_insert_tail(&c_mp->frozen_free, &frozen_bhp->bucket_link);
		if ((ret = MUTEX_UNLOCK(env, c_mp->mtx_region)) != 0)
			goto err;
	}

	/*
	 * The header counted as a buffer of the file: a thawed buffer takes
	 * its place in the count, a dropped header gives it back.
	 */
	if (alloc_bhp == NULL) {
		if ((ret = MUTEX_LOCK(env, mfp->mutex)) != 0)
			goto err;
		if (__atomic_sub_fetch(&mfp->block_count, 1,
		    __ATOMIC_ACQ_REL) == 0 && mfp->refcount == 0)
			ret = __memp_mpoolfile_discard(dbmp, mfp);
		else
			ret = MUTEX_UNLOCK(env, mfp->mutex);
	}
	__os_free(env, real_name);
	return (ret);

err:	if (h_locked)
		(void)MUTEX_UNLOCK(env, hp->mtx_hash);
	/*
	 * A thaw that failed before the chains changed leaves the version
	 * frozen where it was; the caller's pin and latch on its header are
	 * given back as a finished thaw gives them, or the next get of the
	 * page would wait on the latch for ever.  The new buffer is the
	 * caller's to free, unlatched.
	 */
	if (alloc_locked)
		(void)MUTEX_UNLOCK(env, alloc_bhp->mtx_buf);
	if (pinned) {
		if (BH_FLAG_ISSET(frozen_bhp, BH_EXCLUSIVE)) {
			BH_FLAG_CLR(frozen_bhp, BH_EXCLUSIVE);
			(void)MUTEX_UNLOCK(env, frozen_bhp->mtx_buf);
		}
		(void)__atomic_sub_fetch(&frozen_bhp->ref, 1,
		    __ATOMIC_ACQ_REL);
	}
	if (fhp != NULL)
		DB_TRET(__os_closehandle(env, fhp));
	if (ret == 0)
		ret = EIO;
	if (real_name != NULL)
		__os_free(env, real_name);
	__db_err(env, ret, "__memp_bh_thaw");
	return (ret);
}
