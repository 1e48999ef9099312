/*
 * log/log_int.h --
 *	What only the log's own files share: file naming and checks, the
 *	buffer and in-memory log, the put and flush steps, the cursor's
 *	internals, configuration and statistics.
 */
#ifndef KDB_LOG_LOG_INT_H
#define KDB_LOG_LOG_INT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Region and files (log.cpp). */
size_t	__log_region_size(ENV *env);
/* With fhpp NULL and open_flags 0, as __log_name_of_lsn calls it, this only builds the name; the
   string in *namep is allocated and the caller frees it with __os_free. */
int	__log_name(DB_LOG *dblp, uint32_t number, char **namep, DB_FH **fhpp,
	    uint32_t open_flags);
int	__log_find_file(DB_LOG *dblp, int find_first, uint32_t *numberp,
	    logfile_validity *statusp);
/* A return of 0 is not enough: the caller must also look at *statusp. __log_open_current_file
   accepts three statuses, and for others closes a handle that may have been left in *fhpp. */
int	__log_file_check(DB_LOG *dblp, uint32_t number, int adopt_header,
	    DB_FH **fhpp, uint32_t open_flags, logfile_validity *statusp,
	    uint32_t *versionp);
int	__log_zero_from_lsn(ENV *env, DB_LSN *from);
int	__log_file_is_outdated(ENV *env, uint32_t number, int *outdatedp);
int	__log_oldest_version(ENV *env, uint32_t *versionp);
void	__log_set_file_version(ENV *env, uint32_t version);
void	__log_timestamp_bump(LOG *lp);
int	__log_version_readable(uint32_t version);

/* On-disk headers (log_put.cpp). */
void	__log_persist_encode(const LOG_FILE_HEADER *persist, uint8_t *out);
/* Reads the four 32-bit words at offsets 0, 4, 8 and 12 that __log_persist_encode wrote, so the
   two must change together. */
void	__log_persist_decode(const uint8_t *in, LOG_FILE_HEADER *persist);

/* Writing (log_put.cpp). */
int	__log_write_record(ENV *env, DB_LSN *lsnp, const DBT *record,
	    uint32_t flags);
/* Takes region_mutex itself, so it must not be called with it held; *lsnp must already equal the
   end of the log. */
int	__log_put_at_lsn(ENV *env, DB_LSN *lsnp, const DBT *record,
	    uint32_t flags);
/* With logfile 0 a non-empty current file is flushed and the next number taken, so file 4 is
   followed by file 5; otherwise the log moves to the given number. A version of 0 keeps the
   current one. */
int	__log_start_new_file(DB_LOG *dblp, DB_LSN *lsnp, uint32_t logfile,
	    uint32_t version);
/* Advances w_off but leaves b_off alone: a caller that wrote out the buffer sets b_off to 0 after
   success. */
int	__log_file_write(DB_LOG *dblp, const void *addr, size_t len);
int	__log_open_current_file(DB_LOG *dblp, int create);
int	__log_name_of_lsn(ENV *env, const DB_LSN *lsn, char *namep,
	    size_t len);
int	__log_put_pp(DB_ENV *dbenv, DB_LSN *lsnp, const DBT *record,
	    uint32_t flags);
int	__log_file_pp(DB_ENV *dbenv, const DB_LSN *lsn, char *namep,
	    size_t len);

/* Flushing (log_flush.cpp). */
int	__log_flush_locked(DB_LOG *dblp, const DB_LSN *lsnp, int release);
void	__log_flush_release_waiters(DB_LOG *dblp, uint32_t released);
int	__log_flush_pp(DB_ENV *dbenv, const DB_LSN *lsnp);

/* Cursors (log_get.cpp). */
int	__logc_record_version(DB_LOGC *logc, uint32_t *versionp);
int	__log_cursor_pp(DB_ENV *dbenv, DB_LOGC **logcp, uint32_t flags);
int	__log_bulk_split(ENV *env, const DBT *bulk,
	    int (*apply)(ENV *, void *, const DB_LSN *, DBT *, int),
	    void *cookie, DB_LSN *ret_lsnp);
int	__db_copy_to_user_dbt(ENV *env, DBT *dbt, const void *data,
	    uint32_t len, void **bufp, uint32_t *buflenp);

/* Configuration and helpers (log_method.cpp). */
int	__log_set_config(DB_ENV *dbenv, uint32_t flags, int on);
int	__log_set_config_int(DB_ENV *dbenv, uint32_t flags, int on,
	    int in_open);
int	__log_get_config(DB_ENV *dbenv, uint32_t which, int *onp);
/* A size of 0 stands for the in-memory default; once the log region exists, its own buffer size
   replaces lg_bsize. */
int	__log_check_sizes(ENV *env, uint32_t lg_max, uint32_t lg_bsize);

/* The in-memory ring (log_inmem.cpp); region_mutex held. */
FILESTART *__log_inmem_first(DB_LOG *dblp);
FILESTART *__log_inmem_last(DB_LOG *dblp);
int	__log_inmem_lsn_offset(DB_LOG *dblp, const DB_LSN *lsn,
	    size_t *offsetp);
/* Copies in two parts across the ring's end: with a 100-byte buffer, offset 90 and size 30 take 10
   bytes from the end and 20 from the start. */
void	__log_inmem_copy_out(DB_LOG *dblp, size_t offset, void *buf,
	    size_t size);
void	__log_inmem_copy_in(DB_LOG *dblp, size_t offset, const void *buf,
	    size_t size);
int	__log_inmem_new_file(DB_LOG *dblp, uint32_t file);
/* Callers pass the record's size alone; the room for the end-of-file mark is added inside. */
int	__log_inmem_reserve(DB_LOG *dblp, size_t len);
void	__log_inmem_drop_after(DB_LOG *dblp, uint32_t file);
size_t	__log_inmem_dist_to_end(DB_LOG *dblp, size_t pos);
void	__log_inmem_free_all(DB_LOG *dblp);

/* Statistics (log_stat.cpp). */
int	__log_stat_collect(ENV *env, DB_LOG_STAT **statp, uint32_t flags);
int	__log_stat_pp(DB_ENV *dbenv, DB_LOG_STAT **statp, uint32_t flags);
int	__log_stat_print_pp(DB_ENV *dbenv, uint32_t flags);
/* The remainder added is below one megabyte, so a single carry is enough as long as *bytesp was
   below it too. */
void	__log_bytes_add(uint32_t *bytesp, uint32_t *mbytesp, size_t n);

/* Archive (log_archive.cpp). */
int	__log_archive_pp(DB_ENV *dbenv, char ***listp, uint32_t flags);
int	__log_archive(ENV *env, char ***listp, uint32_t flags);
int	__log_stable_lsn(ENV *env, DB_LSN *lsnp);
void	__log_remove_old_files(ENV *env);

#ifdef __cplusplus
}
#endif

#endif /* !KDB_LOG_LOG_INT_H */
