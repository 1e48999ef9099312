/*
 * db/ops/partition.h --
 *	Partitioned databases: one master handle whose records live in
 *	several partition files "__dbp.<name>.<NNN>", chosen by key ranges
 *	(B-tree) or by an application callback (B-tree and hash).  The
 *	master's metadata page records the count and the kind; a
 *	range-partitioned master's own B-tree holds the boundary keys.
 */
#ifndef KDB_DB_PARTITION_H
#define	KDB_DB_PARTITION_H

#include "db/cursor/db_cursor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of a description (flags). */
#define	PART_BY_CALLBACK	0x1
#define	PART_BY_RANGE		0x2

/* Range partitioning routes with 16-bit positions. */
#define	PART_RANGE_MAX		65535U

typedef struct __partition_info {
	uint32_t nparts;	/* Partitions; from the metadata if 0. */
	DBT	*keys;		/* Boundaries: the caller's, then read back. */
	uint8_t	*data;		/* Bulk buffer of the stored keys + array. */
	const char **dirs;	/* Partition directories, NULL-terminated. */
	int	 dirs_owned;	/* dirs was built by get_partition_dirs. */
	DB	**handles;	/* One handle per partition. */
	uint32_t (*callback)(DB *, DBT *);
	uint32_t flags;		/* PART_BY_* */
} PARTITION_INFO;

/* The access-method state of a cursor on a partitioned handle. */
typedef struct __partition_cursor {
	DBC_AM_STATE hdr;	/* Common header; pgno mirrors part_cursor's. */
	uint32_t part_id;	/* Partition of part_cursor. */
	DBC	*part_cursor;	/* Cursor on that partition, or NULL. */
} PARTITION_CURSOR;

#define	DB_IS_PARTITIONED(dbp)						\
	((dbp)->p_internal != NULL &&					\
	((PARTITION_INFO *)(dbp)->p_internal)->handles != NULL)

/* Configuration and life cycle (partition.cpp). */
int	__part_info_create(DB *dbp, uint32_t kind);
int	__part_info_create_from_meta(DB *dbp, uint32_t kind, uint32_t nparts);
int	__part_set_partition(DB *dbp, uint32_t nparts, DBT *keys,
	    uint32_t (*callback)(DB *, DBT *));
int	__part_set_partition_dirs(DB *dbp, const char **dirs);
int	__part_get_partition_callback(DB *dbp, uint32_t *npartsp,
	    uint32_t (**callbackp)(DB *, DBT *));
int	__part_get_partition_keys(DB *dbp, uint32_t *npartsp, DBT **keysp);
int	__part_get_partition_dirs(DB *dbp, const char ***dirsp);
uint32_t __part_meta_flags(DB *dbp, uint32_t *npartsp);
int	__part_open_all(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, DBTYPE type, uint32_t flags, int mode,
	    int open_them);
void	__part_find(DB *dbp, PARTITION_INFO *part, DBT *key,
	    uint32_t *part_idp);
int	__part_close_all(DB *dbp, DB_TXN *txn, uint32_t flags);
int	__part_sync_all(DB *dbp);
int	__part_name(ENV *env, const char *name, uint32_t i, char **namep);
int	__part_remove_or_rename(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, const char *newname, uint32_t flags);

/* Cursors and operations over every partition (partition_cursor.cpp). */
int	__part_cursor_init(DBC *dbc);
int	__partc_get(DBC *dbc, DBT *key, DBT *data, uint32_t flags);
int	__part_truncate_all(DBC *dbc, uint32_t *countp);
int	__part_verify_all(DB *dbp, const char *name, void *handle,
	    int (*callback)(void *, const void *), uint32_t flags);
int	__part_collect_stats(DBC *dbc, void *spp, uint32_t flags);
int	__part_key_range_estimate(DBC *dbc, DBT *key, struct __key_range *kp,
	    uint32_t flags);
int	__part_lsn_reset_all(DB *dbp, DB_THREAD_INFO *ip);
int	__part_fileid_reset_all(ENV *env, DB_THREAD_INFO *ip, const char *name,
	    uint32_t nparts, int encrypted);
int	__part_compact_all(DB *dbp, DB_TXN *txn, DBT *start, DBT *stop,
	    DB_COMPACT *c_data, uint32_t flags, DBT *end);
int	__partc_count(DBC *dbc, db_recno_t *countp);
int	__partc_compare(DBC *dbc, DBC *other, int *resultp);
int	__partc_clone(DBC *from, DBC *to);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_DB_PARTITION_H */
