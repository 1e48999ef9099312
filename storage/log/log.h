/*
 * log/log.h --
 *	The log and file registry as the environment sees it: handle
 *	defaults, region open and close, the failure-check release of dead
 *	processes' file entries, and the DB_ENV->log_* and set_lg_* methods
 *	(log/log_method.cpp).
 *
 *	Until the log is built, the region calls succeed without a region
 *	(lg_handle stays NULL), the configuration methods keep their values
 *	in the handle, and the operations report that the environment was not
 *	configured for logging.
 */
#ifndef KDB_LOG_LOG_H
#define KDB_LOG_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

int	__log_env_defaults(DB_ENV *dbenv);
void	__log_env_free_config(DB_ENV *dbenv);
int	__log_region_open(ENV *env, int create_ok);
int	__log_region_close(ENV *env);
uint32_t __log_mutexes_needed(ENV *env);
int	__log_print_stats(ENV *env, uint32_t flags);
int	__log_set_config(DB_ENV *dbenv, uint32_t flags, int on);
int	__log_get_config(DB_ENV *dbenv, uint32_t which, int *onp);
int	__dbreg_failchk_dead(ENV *env);
int	__dbreg_print_stats(ENV *env, uint32_t flags);

/*
 * __log_flush_to_lsn --
 *	Force the log to disk through an LSN (the whole log for NULL).  Until
 *	the log is built there is nothing to write and the call succeeds; the
 *	calls are recorded in __log_flush_record, so that the write-ahead
 *	ordering of the buffer pool can be observed.  The record is updated
 *	without a lock: it is for single-threaded observers.
 */
typedef struct __log_flush_record {
	uint32_t calls;		/* Every call. */
	uint32_t whole;		/* Calls that asked for the whole log. */
	DB_LSN	 max_lsn;	/* Highest LSN asked for. */
} LOG_FLUSH_RECORD;
extern LOG_FLUSH_RECORD __log_flush_record;
int	__log_flush_to_lsn(ENV *env, const DB_LSN *lsnp);

/*
 * __log_current_lsn --
 *	The LSN of the current end of the log and, when asked, the megabytes
 *	and bytes written since the last checkpoint.  Until the log is built
 *	the end of the log is 1/0 (the first record's place) and nothing was
 *	written.
 */
int	__log_current_lsn(ENV *env, DB_LSN *lsnp, uint32_t *mbytesp,
	    uint32_t *bytesp);

/* Installs the log's slots of the method table. */
void	__log_dbenv_methods(DB_ENV *dbenv);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_LOG_LOG_H */
