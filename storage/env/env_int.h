/*
 * env/env_int.h --
 *	What only the environment's own files share: its method, open,
 *	region, registry, failure-check and statistics helpers.
 */
#ifndef KDB_ENV_ENV_INT_H
#define KDB_ENV_ENV_INT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Environment handle and methods (env_method.cpp). */
int	__env_methods_init(DB_ENV *dbenv);
void	__env_handle_destroy(DB_ENV *dbenv);
int	__env_method_forbidden_error(const ENV *env, const char *name);
void	__env_flags_translate(uint32_t in, uint32_t *outp);
void	__env_flags_collect(uint32_t in, uint32_t *outp);
int	__env_set_flags(DB_ENV *dbenv, uint32_t flags, int on);
int	__env_add_data_dir(DB_ENV *dbenv, const char *dir);
int	__env_set_create_dir(DB_ENV *dbenv, const char *dir);
int	__env_set_data_dir(DB_ENV *dbenv, const char *dir);
int	__env_set_intermediate_dir_mode(DB_ENV *dbenv, const char *mode);
int	__env_set_shm_key(DB_ENV *dbenv, long shm_key);
int	__env_set_thread_count(DB_ENV *dbenv, uint32_t count);
int	__env_set_timeout(DB_ENV *dbenv, db_timeout_t timeout, uint32_t which);
int	__env_set_tmp_dir(DB_ENV *dbenv, const char *dir);
int	__env_set_verbose(DB_ENV *dbenv, uint32_t which, int on);
int	__env_set_encrypt(DB_ENV *dbenv, const char *passwd, uint32_t flags);

/* DB_CONFIG (env_config.cpp). */
int	__env_read_db_config(ENV *env);
int	__config_parse(ENV *env, char *s, int lc);
int	__config_split(char *input, char *argv[]);

/* Open, close, remove (env_open.cpp). */
int	__env_config_apply(DB_ENV *dbenv, const char *db_home, uint32_t flags,
	    int mode);
int	__env_open_main(DB_ENV *dbenv, const char *db_home, uint32_t flags,
	    int mode);
int	__env_open_regions(DB_ENV *dbenv, uint32_t flags, uint32_t orig_flags,
	    int retry_ok);
int	__env_open_registered(DB_ENV *dbenv, uint32_t flags,
	    uint32_t orig_flags, int will_recover, int *dead_creatorp);
int	__env_refresh(DB_ENV *dbenv, uint32_t orig_flags, int rep_check);
int	__env_file_handles_check(ENV *env);
int	__env_file_fill(ENV *env, DB_FH *fhp, uint32_t mbytes, uint32_t bytes,
	    int pattern);

/* Regions (env_region.cpp). */
int	__env_primary_attach(ENV *env, uint32_t *init_flagsp, int create_ok,
	    int retry_ok);
int	__env_region_magic_set(ENV *env);
int	__env_primary_detach(ENV *env, int destroy);
int	__env_refcount_increment(ENV *env);
int	__env_refcount_decrement(ENV *env);
int	__env_remove_check(ENV *env, uint32_t flags);
int	__env_regions_remove(ENV *env);
int	__env_region_descriptor_get(ENV *env, REGINFO *env_infop,
	    REGINFO *infop, REGION **rpp);
void	__env_region_descriptor_clear(ENV *env, REGION *rp);
int	__env_region_sys_attach(ENV *env, REGINFO *infop, REGION *rp);
int	__env_region_sys_detach(ENV *env, REGINFO *infop, int destroy);
void	__env_region_fault(ENV *env, void *addr, size_t size, int created);
int	__env_region_files_remove(ENV *env);
uint32_t __env_struct_sig(void);

/* The region allocator (env_alloc.cpp). */
void	__env_region_alloc_init(REGINFO *infop, size_t size);

/* File names and temporary files (env_name.cpp). */
int	__env_path_join(ENV *env, const char *dir, const char *file,
	    int must_exist, int dir_must_exist, char **namep);

/* Thread tracking and failure checking (env_failchk.cpp). */
int	__env_thread_table_init(ENV *env, int creating);
void	__env_thread_table_free(ENV *env);
int	__env_failchk_entry(DB_ENV *dbenv, uint32_t flags);
int	__env_failchk_run(ENV *env);

/* The process registry (env_register.cpp). */
int	__env_registry_join(ENV *env, int *need_recoveryp, uint32_t flags);
int	__env_registry_add_self(ENV *env, int *need_recoveryp,
	    uint32_t flags);
int	__env_registry_unlock_after_recovery(ENV *env);
int	__env_registry_excl_lock(ENV *env, int acquire);
int	__env_registry_leave(ENV *env, int recovery_failed);

/* Recovery driver, filled in with the log. */
int	__env_recovery_table_init(ENV *env, uint32_t version);
int	__env_recovery_run(ENV *env, DB_THREAD_INFO *ip, DB_LSN *max_lsn,
	    DB_LSN *trunc_lsnp, int update, uint32_t flags);
int	__env_log_corrupt_error(ENV *env, const DB_LSN *lsnp);

/* Statistics printing (env_stat.cpp). */
int	__env_stat_print_entry(DB_ENV *dbenv, uint32_t flags);
const char *__env_region_type_name(uint32_t type);
const char *__env_thread_state_name(uint32_t state);

#ifdef __cplusplus
}
#endif

#endif /* !KDB_ENV_ENV_INT_H */
