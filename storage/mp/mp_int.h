/*
 * mp/mp_int.h --
 *	What only the buffer pool's files share: hashing and buckets, the
 *	region, file handles, buffers, page I/O, freezing, sync, trickle
 *	and statistics.
 */
#ifndef KDB_MP_MP_INT_H
#define KDB_MP_MP_INT_H

#ifdef __cplusplus
extern "C" {
#endif

/* -------------------------------------------------------------------------
 * Cache regions (mp_region.cpp).
 */
void	__memp_handle_destroy(DB_ENV *dbenv);
void	__memp_region_sizing(ENV *env, size_t *reg_sizep,
	    uint32_t *htab_bucketsp);
int	__memp_region_init(ENV *env, DB_MPOOL *dbmp, uint32_t reg,
	    uint32_t htab_buckets, uint32_t max_nreg);
int	__memp_apply_env_config(ENV *env, MPOOL *mp);
int	__memp_register_pp(DB_ENV *dbenv, int ftype,
	    int (*pgin)(DB_ENV *, db_pgno_t, void *, DBT *),
	    int (*pgout)(DB_ENV *, db_pgno_t, void *, DBT *));
int	__memp_bucket_lookup(ENV *env, MPOOLFILE *mfp, db_pgno_t pgno,
	    REGINFO **infopp, DB_MPOOL_BUCKET **hpp, uint32_t *bucketp);
int	__memp_regions_sync(DB_MPOOL *dbmp);
int	__memp_cache_resize(DB_MPOOL *dbmp, uint32_t gbytes, uint32_t bytes);
int	__memp_region_append(DB_MPOOL *dbmp);

/* -------------------------------------------------------------------------
 * Damaged chains (mp_region.cpp).
 *
 * The links of a cache region's chains were written by other processes,
 * and a process that joins without recovery reads them from the region's
 * file as it finds it.  A walk follows a link only to a buffer inside this
 * process's mapping of the region, 8-byte aligned, and gives up once it
 * has met more buffers than the region has room for (a link that loops);
 * such a link panics the environment: only recovery rebuilds the cache.
 * Private regions are this process's own memory and are not checked.
 */
/* Walks up to this long are not checked against the region's room. */
#define	MP_CHAIN_COUNT_CHECK	1024

/* Whether the n'th buffer bhp of a chain of region infop is a bad link. */
static inline int
__memp_chain_bad(const REGINFO *infop, const void *bhp, uint32_t n)
{
	uintptr_t off;

	if (F_ISSET(infop->env, ENV_PRIVATE))
		return (0);
	off = (uintptr_t)bhp - (uintptr_t)infop->addr;
	return (off > infop->mapped.size - sizeof(BH) || (off & 7) != 0 ||
	    (n > MP_CHAIN_COUNT_CHECK && n > infop->mapped.size / sizeof(BH)));
}

/* Whether the neighbours bhp's links name (an unlink follows them) are bad. */
static inline int
__memp_bh_links_bad(const REGINFO *infop, const BH *bhp)
{
	const DB_SH_LINK *l;

	l = &bhp->bucket_link;
	if ((l->next != SH_NONE && __memp_chain_bad(infop, SH_ELEM(__sh_at(l,
	    l->next), BH, bucket_link), 1)) || (l->prev != SH_NONE &&
	    __memp_chain_bad(infop, SH_ELEM(__sh_at(l, l->prev), BH,
	    bucket_link), 1)))
		return (1);
	l = &bhp->vc;
	return ((l->next != SH_NONE && __memp_chain_bad(infop,
	    SH_ELEM(__sh_at(l, l->next), BH, vc), 1)) ||
	    (l->prev != SH_NONE && __memp_chain_bad(infop,
	    SH_ELEM(__sh_at(l, l->prev), BH, vc), 1)));
}

/*
 * Walk the buffers of bucket hp of region infop; n counts them.  After
 * the loop, bad says whether the walk stopped at a bad link (bhp is then
 * not to be used): the caller reports it with __memp_chain_damaged.
 */
#define	MP_CHAIN_FOREACH(infop, hp, bhp, n, bad)			\
	for ((n) = 0, (bad) = 0, (bhp) = BH_FIRST(hp); (bhp) != NULL &&	\
	    !((bad) = __memp_chain_bad(infop, bhp, ++(n)));		\
	    (bhp) = BH_NEXT(bhp))

/*
 * Take a buffer that stops being dirty off bucket hp's dirty count (the
 * caller holds the bucket's latch; the count changes atomically); a count
 * already 0 is damage: reported, DB_RUNRECOVERY.
 */
int	__memp_bucket_dirty_drop(ENV *env, DB_MPOOL_BUCKET *hp);
/* Report a bad link of one of region infop's chains; DB_RUNRECOVERY. */
int	__memp_chain_damaged(ENV *env, const REGINFO *infop,
	    const char *what) __attribute__((cold, noinline));
/*
 * Whether a file record of region 0 and what it points to fit there; a
 * bad one is reported (the environment panics).
 */
int	__memp_mfp_bad(DB_MPOOL *dbmp, const MPOOLFILE *mfp);

/* Whether the n'th record mfp of a file-table chain is a bad link. */
static inline int
__memp_file_link_bad(DB_MPOOL *dbmp, const MPOOLFILE *mfp, uint32_t n)
{
	if (n > MP_CHAIN_COUNT_CHECK && !F_ISSET(dbmp->env, ENV_PRIVATE) &&
	    n > MP_REG0(dbmp)->mapped.size / sizeof(MPOOLFILE)) {
		(void)__memp_chain_damaged(dbmp->env, MP_REG0(dbmp),
		    "file table chain");
		return (1);
	}
	return (__memp_mfp_bad(dbmp, mfp));
}

/*
 * Walk the file records of file-table bucket hp; as MP_CHAIN_FOREACH, bad
 * says afterwards whether the walk stopped at a bad record, already
 * reported: the caller returns DB_RUNRECOVERY.
 */
#define	MP_FILE_FOREACH(dbmp, hp, mfp, n, bad)			\
	for ((n) = 0, (bad) = 0,					\
	    (mfp) = SH_ELEM(__sh_first(&(hp)->hash_bucket), MPOOLFILE, q); \
	    (mfp) != NULL &&						\
	    !((bad) = __memp_file_link_bad(dbmp, mfp, ++(n)));		\
	    (mfp) = SH_ELEM(__sh_next(&(mfp)->q), MPOOLFILE, q))

/* -------------------------------------------------------------------------
 * File handles (mp_fmethod.cpp).
 */
int	__memp_fcreate_pp(DB_ENV *dbenv, DB_MPOOLFILE **dbmfpp,
	    uint32_t flags);
int	__memp_priority_to_internal(DB_CACHE_PRIORITY pub, int32_t *intp);
int	__memp_priority_to_public(int32_t internal, DB_CACHE_PRIORITY *pubp);
const char *__memp_handle_name(DB_MPOOLFILE *dbmfp);
const char *__memp_mpoolfile_name(DB_MPOOL *dbmp, MPOOLFILE *mfp);
void	__memp_maxpgno_set(MPOOLFILE *mfp, uint32_t gbytes, uint32_t bytes,
	    uint32_t pagesize);

/* -------------------------------------------------------------------------
 * File open and close (mp_fopen.cpp).
 */
int	__memp_fopen_pp(DB_MPOOLFILE *dbmfp, const char *path,
	    uint32_t flags, int mode, size_t pagesize);
uint32_t __memp_file_bucket(const void *key, uint32_t len);
int	__memp_mpoolfile_find(ENV *env, DB_MPOOLFILE *dbmfp,
	    DB_MPOOL_BUCKET *hp, const char *path, uint32_t flags,
	    MPOOLFILE **mfpp);
int	__memp_mpoolfile_alloc(DB_MPOOL *dbmp, DB_MPOOLFILE *dbmfp,
	    const char *path, uint32_t pagesize, uint32_t flags,
	    MPOOLFILE **mfpp);
int	__memp_fclose_pp(DB_MPOOLFILE *dbmfp, uint32_t flags);
int	__memp_mpoolfile_discard(DB_MPOOL *dbmp, MPOOLFILE *mfp);
int	__memp_mpoolfile_discard_in_bucket(DB_MPOOL *dbmp, MPOOLFILE *mfp);
int	__memp_mpoolfile_unlink(DB_MPOOL *dbmp, MPOOLFILE *mfp);
int	__memp_inmem_names_list(ENV *env, char ***namesp, int *cntp);

/* -------------------------------------------------------------------------
 * Page get (mp_fget.cpp), put, dirtying, downgrade (mp_fput.cpp).
 */
int	__memp_fget_pp(DB_MPOOLFILE *dbmfp, db_pgno_t *pgnoaddr,
	    DB_TXN *txn, uint32_t flags, void *addrp);
int	__memp_fput_pp(DB_MPOOLFILE *dbmfp, void *pgaddr,
	    DB_CACHE_PRIORITY priority, uint32_t flags);
int	__memp_lru_reset(ENV *env, REGINFO *infop);
int	__memp_put_priority(MPOOLFILE *mfp, MPOOL *c_mp, BH *bhp,
	    DB_CACHE_PRIORITY priority);
int	__memp_lru_step(ENV *env, REGINFO *infop);
void	__memp_chain_stat(MPOOL *c_mp, uint32_t n);

/* -------------------------------------------------------------------------
 * Striped hot counters (mp_stat.cpp).
 */
uint32_t __memp_stripe(void);
void	__memp_stripes_fold(MPOOL *c_mp);
void	__memp_file_hits_fold(MPOOLFILE *mfp);
void	__memp_file_stat_add(DB_MPOOL_STAT *sp, MPOOLFILE *mfp);
uint32_t __memp_put_count(MPOOL *c_mp);
int	__memp_release_thread_pins(ENV *env, DB_THREAD_INFO *ip);

/* A handle's pins: pin_count and its stripes (mp_fput.cpp). */
int64_t	__memp_handle_pins(const DB_MPOOLFILE *dbmfp);
int	__memp_over_returned(DB_MPOOLFILE *dbmfp);
void	__memp_handle_pin(DB_MPOOLFILE *dbmfp);
int	__memp_handle_unpin(DB_MPOOLFILE *dbmfp);

/* A thread's records of the buffers it holds (mp_fget.cpp, mp_fput.cpp). */
int	__memp_pin_record(ENV *env, DB_THREAD_INFO *ip, REGINFO *infop,
	    BH *bhp);
int	__memp_pin_unrecord(ENV *env, DB_THREAD_INFO *ip, REGINFO *infop,
	    BH *bhp);

/*
 * Pins of the calling thread that hold no latch: a page whose latch the
 * thread lost while making it dirty (mp_fput.cpp).  The release that
 * ends such a pin takes the mark off and releases no latch.
 */
int	__memp_unlatched_take(ENV *env, const BH *bhp);

/* -------------------------------------------------------------------------
 * Buffer allocation and eviction (mp_alloc.cpp).
 */
int	__memp_buffer_alloc(DB_MPOOL *dbmp, REGINFO *infop, MPOOLFILE *mfp,
	    size_t len, roff_t *offsetp, void *retp);
/*
 * The same for a page of mfp, taking page reuse's buffer first; with
 * countedp, *countedp is 1 when the buffer still counts in mfp's
 * block_count (it held a page of mfp): the caller's page takes that count
 * over, or gives it back with __memp_block_count_put.
 */
int	__memp_buffer_alloc_reuse(DB_MPOOL *dbmp, REGINFO *infop,
	    MPOOLFILE *mfp, db_pgno_t reuse, int *countedp, void *retp);
int	__memp_block_count_put(DB_MPOOL *dbmp, MPOOLFILE *mfp);
void	__memp_region_chunk_free(REGINFO *infop, void *chunk);

/*
 * BH_OBSOLETE: true when no snapshot reader can see version bhp any more
 * (the test of __memp_bh_obsolete, which needs the bucket's oldest reader).
 */
int	__memp_bh_obsolete(DB_MPOOL *dbmp, DB_MPOOL_BUCKET *hp, BH *bhp);
#define	BH_OBSOLETE(dbmp, hp, bhp)	__memp_bh_obsolete(dbmp, hp, bhp)

/* -------------------------------------------------------------------------
 * Buffer I/O and page conversion (mp_bh.cpp).
 */
int	__memp_page_read(DB_MPOOLFILE *dbmfp, BH *bhp, int can_create);
int	__memp_page_write(ENV *env, DB_MPOOLFILE *dbmfp,
	    DB_MPOOL_BUCKET *hp, BH *bhp);
int	__memp_buffer_write(DB_MPOOL *dbmp, DB_MPOOL_BUCKET *hp,
	    MPOOLFILE *mfp, BH *bhp, int open_extents);
int	__memp_page_convert(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, void *buf,
	    int is_pgin);
int	__memp_page_check_mapped(DB_MPOOLFILE *dbmfp, db_pgno_t pgno,
	    const void *buf, int *asisp);
int	__memp_buffer_free(DB_MPOOL *dbmp, REGINFO *infop, MPOOLFILE *mfp,
	    DB_MPOOL_BUCKET *hp, BH *bhp, uint32_t flags);

/* -------------------------------------------------------------------------
 * Multiversion buffers (mp_mvcc.cpp).
 */
int	__memp_bh_owner_set(DB_MPOOL *dbmp, MPOOLFILE *mfp, BH *bhp,
	    TXN_RECORD *td);
int	__memp_curadj_skippable(DBC *dbc, db_pgno_t pgno);
int	__memp_bh_freeze(DB_MPOOL *dbmp, REGINFO *infop, DB_MPOOL_BUCKET *hp,
	    BH *bhp, int *need_frozenp);
int	__memp_bh_thaw(DB_MPOOL *dbmp, REGINFO *infop, DB_MPOOL_BUCKET *hp,
	    BH *frozen_bhp, BH *alloc_bhp);
int	__memp_freezer_pgno_compare(const void *a, const void *b);

/* -------------------------------------------------------------------------
 * Sync and trickle (mp_sync.cpp, mp_trickle.cpp).
 */
int	__memp_sync_entry(DB_ENV *dbenv, DB_LSN *lsnp);
int	__memp_trickle_entry(DB_ENV *dbenv, int pct, int *nwrotep);
int	__memp_sync(ENV *env, uint32_t flags, DB_LSN *lsnp);
int	__memp_file_handle_get(DB_MPOOLFILE *dbmfp, DB_FH **fhpp);
int	__memp_sync_all_files(ENV *env);
int	__memp_file_sync_one(ENV *env, MPOOLFILE *mfp, void *need_discardp,
	    uint32_t *countp, uint32_t flags);
int	__memp_file_sync_by_name(DB_MPOOL *dbmp, MPOOLFILE *mfp,
	    int bucket_locked);
int	__memp_flush_handles_close(ENV *env, int do_fsync);
int	__memp_sync_entry_compare(const void *a, const void *b);
int	__memp_trickle_body(ENV *env, int pct, int *nwrotep);

/* -------------------------------------------------------------------------
 * Statistics (mp_stat.cpp).
 */
int	__memp_stat_entry(DB_ENV *dbenv, DB_MPOOL_STAT **gspp,
	    DB_MPOOL_FSTAT ***fspp, uint32_t flags);
int	__memp_stat_print_entry(DB_ENV *dbenv, uint32_t flags);
int	__memp_stat_print_dispatch(ENV *env, uint32_t flags);
int	__memp_print_all(ENV *env, uint32_t flags);
int	__memp_file_table_walk(ENV *env, MPOOL *mp,
	    int (*func)(ENV *, MPOOLFILE *, void *, uint32_t *, uint32_t),
	    void *arg, uint32_t *countp, uint32_t flags);
void	__memp_region_dirty_count(REGINFO *infop, MPOOL *mp,
	    uint32_t *dirtyp);

/* -------------------------------------------------------------------------
 * Resizing and the maximum cache size (mp_resize.cpp).
 */
int	__memp_region_remove(DB_MPOOL *dbmp);
int	__memp_bucket_split(DB_MPOOL *dbmp);
int	__memp_bucket_unsplit(DB_MPOOL *dbmp);
int	__memp_bucket_move(DB_MPOOL *dbmp, uint32_t new_total,
	    uint32_t old_bucket, uint32_t new_bucket);
int	__memp_set_cache_max(DB_ENV *dbenv, uint32_t gbytes, uint32_t bytes);
int	__memp_get_cache_max(DB_ENV *dbenv, uint32_t *gbytesp,
	    uint32_t *bytesp);

#ifdef __cplusplus
}
#endif

#endif /* !KDB_MP_MP_INT_H */
