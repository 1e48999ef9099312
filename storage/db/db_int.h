/*
 * db/db_int.h --
 *	The database layer as the environment sees it: the environment-level
 *	database methods (db/handle/db_method_env.cpp), the host byte-order test and
 *	the generic page-in/page-out functions (db/page/db_conv.cpp), and the
 *	flag and item printers (verify/db_pr.cpp).
 *
 *	Files: db_int.h alone; the database layer's files are in its parts,
 *	each folder with its own list: handle/ (the handle and its methods,
 *	db/handle/db_handle.h), cursor/ (the cursor layer,
 *	db/cursor/db_cursor.h), page/ (pages, items and allocation,
 *	db/page/db_page.h), rec/ (page recovery and the recovery dispatch,
 *	db/rec/db_rec.h) and ops/ (partitions, join, upgrade and the other
 *	whole-database operations, db/ops/db_ops.h).
 */
#ifndef KDB_DB_DB_INT_H
#define KDB_DB_DB_INT_H

#ifdef __cplusplus
extern "C" {
#endif

int	__db_isbigendian(void);
int	__db_pgin(DB_ENV *dbenv, db_pgno_t pgno, void *pp, DBT *cookie);
int	__db_pgcheck(DB_ENV *dbenv, db_pgno_t pgno, const void *pp,
	    DBT *cookie, int *asisp);
int	__db_pgout(DB_ENV *dbenv, db_pgno_t pgno, void *pp, DBT *cookie);
/* A page of a file being created, through the page-out filter. */
int	__db_new_page_write(DB *dbp, DB_TXN *txn, DB_FH *fhp,
	    const char *name, db_pgno_t pgno, void *buf);

const char *__db_type_name(DBTYPE type);
int	__db_dbt_print(DBT *dbtp, int checkprint, const char *prefix,
	    void *handle, int (*callback)(void *, const void *), int is_recno);

/* Name/flag table of __db_print_flags. */
typedef struct __fn {
	uint32_t mask;
	const char *name;
} FN;
void	__db_print_flags(ENV *env, DB_MSG_BUFFER *mbp, uint32_t flags,
	    const FN *fn, const char *prefix, const char *suffix);

/* Lines shared by the access methods' statistics reports (db_stati.cpp). */
typedef struct __db_stat_pages {
	const char *pages_label;	/* The page count's label. */
	const char *free_label;		/* The free bytes' label. */
	uint32_t pages;
	uint64_t free;
} DB_STAT_PAGES;
void	__db_stat_print_head(DB *dbp, uint32_t flags, const char *title,
	    const char *name, uint32_t magic, uint32_t version,
	    int byte_order);
void	__db_stat_print_pages(ENV *env, const DB_STAT_PAGES *list,
	    size_t n, uint32_t pgsize, int low32);

/* Raw bytes and lock-mode names (verify/db_pr_bytes.cpp). */
void	__db_print_bytes(ENV *env, DB_MSG_BUFFER *mbp, const uint8_t *bytes,
	    uint32_t len);
const char *__db_lock_mode_name(int mode);

/* Report every DB handle still open at environment close. */
void	__db_env_dblist_report(ENV *env);

/* Installs the database layer's slots of the environment method table. */
void	__db_dbenv_methods(DB_ENV *dbenv);

/*
 * Handle statistics (db_stati.cpp), join cursors (db_join.cpp), the
 * upgrade of old files (db_upg.cpp) and CDS groups (txn/txn_cdsgroup.cpp).
 */
int	__db_handle_enter(ENV *env, DB_THREAD_INFO **ipp, int skip_gate,
	    int *gatep);
int	__db_handle_leave(ENV *env, DB_THREAD_INFO *ip, int gate, int ret);
int	__db_stat_pp(DB *dbp, DB_TXN *txn, void *spp, uint32_t flags);
int	__db_stat_print_pp(DB *dbp, uint32_t flags);
int	__db_stat_flags_check(DB *dbp, uint32_t flags);
int	__db_stat_dispatch(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    void *spp, uint32_t flags);
int	__db_print_stats(DB *dbp, DB_THREAD_INFO *ip, uint32_t flags);
int	__db_join_pp(DB *primary, DBC **curslist, DBC **dbcp,
	    uint32_t flags);
int	__db_join_cursor_create(DB *primary, DBC **curslist, DBC **dbcp,
	    uint32_t flags);
int	__db_join_close(DBC *dbc);
/* A page step of DB->upgrade: it sets *dirtyp when it changed the page. */
typedef int (*DB_UPGRADE_FN)(DB *dbp, const char *real_name,
    uint32_t flags, DB_FH *fhp, struct __db_page *h, int *dirtyp);
int	__db_upgrade_pp(DB *dbp, const char *fname, uint32_t flags);
int	__db_upgrade_bad_page(DB *dbp, db_pgno_t pgno);
int	__db_upgrade_run_pass(DB *dbp, const char *real_name, uint32_t flags,
	    const DB_UPGRADE_FN *table, DB_FH *fhp);
int	__db_upgrade_file(DB *dbp, const char *fname, uint32_t flags);
int	__db_count_file_pages(DB *dbp, const char *real_name, DB_FH *fhp,
	    db_pgno_t *countp);
int	__db_upgrade_offpage_dups(DB *dbp, const char *real_name, DB_FH *fhp,
	    int sorted, db_pgno_t *pgnop);
/*
 * The u32 fields the upgrade steps move about a metadata page, in the
 * file's (native) byte order and at any alignment.
 */
static inline uint32_t
__db_upgrade_get32(const uint8_t *buf, uint32_t off)
{
	uint32_t v;

	memcpy(&v, buf + off, sizeof(v));
	return (v);
}

static inline void
__db_upgrade_put32(uint8_t *buf, uint32_t off, uint32_t v)
{
	memcpy(buf + off, &v, sizeof(v));
}

/* Move the u32 at byte from to byte to. */
static inline void
__db_upgrade_move32(uint8_t *buf, uint32_t from, uint32_t to)
{
	__db_upgrade_put32(buf, to, __db_upgrade_get32(buf, from));
}
int	__cdsgroup_begin_pp(DB_ENV *dbenv, DB_TXN **txnpp);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_DB_DB_INT_H */
