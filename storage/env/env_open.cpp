/*
 * env/env_open.cpp --
 *	DB_ENV->open, DB_ENV->close and DB_ENV->remove, the version call, and
 *	three small file functions used elsewhere (grow, fill, overwrite).
 *
 *	Handle states:
 *	  unopened --(open succeeds: __env_open_regions sets ENV_OPEN_CALLED)-->
 *	  open --(close: __env_handle_close)--> gone
 *	  unopened --(open fails: refreshed, flags as after DB_CONFIG)--> unopened
 *	  unopened --(close or remove)--> gone
 *
 *	Invariants:
 *	 1. A handle is opened at most once: a second open is refused, also
 *	    after a failed one (the handle can then only be closed).
 *	 2. Other processes see a new environment only after the creator's
 *	    open marked the primary region ready, its last step.
 *	 3. An environment this call created and failed to finish is panicked
 *	    and destroyed with its files.
 *	 4. Refresh and close run every step and return the first error.
 */
#include "kdb_int.h"
#include "env/env_int.h"

#define	MEGABYTE	1048576
#define	GROW_CHUNK	8192
#define	FILL_CHUNK	65536
#define	DB_HOME_MAX	1024

/* Open flags DB_ENV->open accepts. */
#define	ENV_OPEN_FLAGS_ALL	0x1ffff

/* Flags DB_INIT_CDB excludes. */
#define	ENV_CDB_EXCLUDED						\
	(DB_RECOVER | DB_FAILCHK | DB_INIT_LOCK | DB_INIT_LOG |		\
	 DB_INIT_REP | DB_INIT_TXN | DB_RECOVER_FATAL | DB_REGISTER)

/* Cache sync of a private environment at close: write every dirty page. */
#define	ENV_PRIVATE_SYNC_FLAGS	0x42

static const char env_banner[] = "Marrowfen DB 4.8.26";

int __env_open_pp(DB_ENV *, const char *, uint32_t, int);
int __env_close_pp(DB_ENV *, uint32_t);
int __env_remove_pp(DB_ENV *, const char *, uint32_t);
int __env_get_open_flags(DB_ENV *, uint32_t *);

/*
 * db_version --
 *	The library's version numbers and banner.
 */
char *
db_version(int *majverp, int *minverp, int *patchp)
{
	if (majverp != NULL)
		*majverp = DB_VERSION_MAJOR;
	if (minverp != NULL)
		*minverp = DB_VERSION_MINOR;
	if (patchp != NULL)
		*patchp = DB_VERSION_PATCH;
	return ((char *)env_banner);
}

/*
 * __env_open_pp --
 *	DB_ENV->open: check the arguments, then open.
 */
int
__env_open_pp(DB_ENV *dbenv, const char *db_home, uint32_t flags, int mode)
{
	ENV *env;
	int ret;

	env = dbenv->env;

	/*
	 * A handle is opened once: a second open would attach every region
	 * again and count the process twice.
	 */
	if (ENV_OPENED(env) || env->open_failed)
		return (__env_open_order_error(env, "DB_ENV->open", 1));

	if (flags & ~(uint32_t)ENV_OPEN_FLAGS_ALL)
		return (__db_flags_error(env, "DB_ENV->open", 0));
	if (LF_ISSET(DB_INIT_CDB) && LF_ISSET(ENV_CDB_EXCLUDED))
		return (__db_flags_error(env, "DB_ENV->open", 1));
	if (LF_ISSET(DB_REGISTER)) {
		if (!__os_register_supported()) {
			__db_errx(env,
	    "Marrowfen DB library does not support DB_REGISTER on this system");
			return (EINVAL);
		}
		if (LF_ISSET(DB_PRIVATE) && LF_ISSET(DB_REGISTER | DB_SYSTEM_MEM))
			return (__db_flags_error(env, "DB_ENV->open", 1));
		if (!LF_ISSET(DB_INIT_TXN)) {
			__db_errx(env, "registration requires transaction support");
			return (EINVAL);
		}
	}
	if (LF_ISSET(DB_INIT_REP)) {
		if (!__os_replication_supported()) {
			__db_errx(env,
	    "Marrowfen DB library does not support replication on this system");
			return (EINVAL);
		}
		if (!LF_ISSET(DB_INIT_LOCK)) {
			__db_errx(env, "replication requires locking support");
			return (EINVAL);
		}
		if (!LF_ISSET(DB_INIT_TXN)) {
			__db_errx(env, "replication requires transaction support");
			return (EINVAL);
		}
	}
	if (LF_ISSET(DB_RECOVER | DB_RECOVER_FATAL)) {
		if (LF_ISSET(DB_RECOVER) && LF_ISSET(DB_RECOVER_FATAL))
			return (__db_flags_error(env, "DB_ENV->open", 1));
		if (LF_ISSET(DB_REGISTER) && LF_ISSET(DB_RECOVER_FATAL))
			return (__db_flags_error(env, "DB_ENV->open", 1));
		if (!LF_ISSET(DB_CREATE)) {
			__db_errx(env, "recovery requires the create flag");
			return (EINVAL);
		}
		if (!LF_ISSET(DB_INIT_TXN)) {
			__db_errx(env, "recovery requires transaction support");
			return (EINVAL);
		}
	}
	if (LF_ISSET(DB_FAILCHK)) {
		if (dbenv->is_alive == NULL) {
			__db_errx(env,
			    "DB_FAILCHK requires DB_ENV->is_alive be configured");
			return (EINVAL);
		}
		if (dbenv->thread_count == 0) {
			__db_errx(env,
		    "DB_FAILCHK requires DB_ENV->set_thread_count be configured");
			return (EINVAL);
		}
	}
	/*
	 * A failed open has applied DB_CONFIG and may have joined the
	 * registry: the handle can only be closed afterwards.
	 */
	if ((ret = __env_open_main(dbenv, db_home, flags, mode)) != 0)
		env->open_failed = 1;
	return (ret);
}

/*
 * __env_config_apply --
 *	Settle the home, the flags and the mode, read DB_CONFIG and choose a
 *	temporary directory.  Shared by open and remove.
 */
int
__env_config_apply(DB_ENV *dbenv, const char *db_home, uint32_t flags, int mode)
{
	ENV *env;
	char buf[DB_HOME_MAX], *p;
	int ret;

	env = dbenv->env;
	if (db_home == NULL && (LF_ISSET(DB_USE_ENVIRON) ||
	    (LF_ISSET(DB_USE_ENVIRON_ROOT) && __os_isroot()))) {
		p = buf;
		if ((ret = __os_getenv(env, "DB_HOME", &p, sizeof(buf))) != 0)
			return (ret);
		if (p != NULL)
			db_home = p;
	}
	if (db_home != NULL) {
		if (env->db_home != NULL)
			__os_free(env, env->db_home);
		env->db_home = NULL;
		if ((ret = __os_strdup(env, db_home, &env->db_home)) != 0)
			return (ret);
	}

	env->open_flags = flags;
	env->db_mode = mode == 0 ? DB_OS_MODE_DEFAULT : mode;

	if ((ret = __env_read_db_config(env)) != 0)
		return (ret);
	if (dbenv->tmp_dir == NULL &&
	    (ret = __os_temp_dir_find(env, flags)) != 0)
		return (ret);
	return (0);
}

/*
 * __env_open_main --
 *	Configuration, the process registry, recovery's fresh start, the
 *	regions and the failure check.
 */
int
__env_open_main(DB_ENV *dbenv, const char *db_home, uint32_t flags, int mode)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	uint32_t orig_flags;
	int dead_creator, need_recovery, recover_asked, ret, t_ret;

	env = dbenv->env;
	need_recovery = 0;
	recover_asked = LF_ISSET(DB_RECOVER) ? 1 : 0;

	if ((ret = __env_config_apply(dbenv, db_home, flags, mode)) != 0)
		return (ret);
	orig_flags = dbenv->flags;

	if (LF_ISSET(DB_REGISTER)) {
		if ((ret = __env_registry_join(env, &need_recovery, flags)) != 0)
			goto err;
		if (need_recovery) {
			if (!LF_ISSET(DB_RECOVER)) {
				__db_errx(env,
		    "The DB_RECOVER flag was not specified, and recovery is needed");
				ret = DB_RUNRECOVERY;
				goto err;
			}
		} else
			LF_CLR(DB_RECOVER);
	}

	if (LF_ISSET(DB_RECOVER | DB_RECOVER_FATAL)) {
		if ((ret = __rep_init_cleanup(env)) != 0)
			goto err;
		if ((ret = __env_regions_remove(env)) != 0)
			goto err;
		if ((ret = __env_refresh(dbenv, orig_flags, 0)) != 0)
			goto err;
	}

	if (LF_ISSET(DB_REGISTER) && !need_recovery) {
		ret = __env_open_registered(dbenv, flags, orig_flags,
		    recover_asked, &dead_creator);
		/*
		 * Regions a process died creating: the registry's exclusive
		 * lock is still held, and the recovery the caller allowed
		 * runs now, as for a dead process found in the registry.
		 */
		if (ret == DB_RUNRECOVERY && dead_creator && recover_asked) {
			need_recovery = 1;
			LF_SET(DB_RECOVER);
			if ((ret = __rep_init_cleanup(env)) != 0 ||
			    (ret = __env_regions_remove(env)) != 0 ||
			    (ret = __env_refresh(dbenv, orig_flags, 0)) != 0)
				goto err;
			ret = __env_open_regions(dbenv, flags, orig_flags, 1);
		}
	} else
		ret = __env_open_regions(dbenv, flags, orig_flags, 1);
	if (ret != 0)
		goto err;

	if (LF_ISSET(DB_FAILCHK) && !need_recovery) {
		if ((ret = __env_enter(env, &ip)) != 0)
			goto done;
		ret = __env_failchk_run(env);
		__env_leave(env, ip);
	}

err:	if (ret != 0)
		(void)__env_refresh(dbenv, orig_flags, 0);
done:	if (need_recovery) {
		if (ret == 0) {
			if ((t_ret =
			    __env_registry_unlock_after_recovery(env)) != 0)
				ret = t_ret;
		} else
			(void)__env_registry_leave(env, 1);
	}
	return (ret);
}

/*
 * __env_open_registered --
 *	Open the regions for a registered process that needs no recovery: it
 *	joins them, and creates them only while it holds the registry's
 *	exclusive lock.  Without regions to join, another process may be
 *	recovering, between removing the regions and building them anew; it
 *	holds the exclusive lock until its new environment is ready.  A
 *	process that created the regions beside it would race the recovery
 *	(which then joins the half-made environment, and waits for it in vain
 *	when its maker dies before marking it ready); waiting for the lock,
 *	it joins the recovered environment instead, or creates one under the
 *	lock, where a death halfway leaves its registry slot for the next
 *	process to find.
 *
 *	Regions that stay unready past the join's wait are taken again under
 *	the exclusive lock.  Every registered process that builds regions
 *	holds that lock until they are ready, so regions still unready under
 *	it were left by one that died halfway, after this process had read
 *	the registry (a recovery that cleared the slots, then died): that is
 *	DB_RUNRECOVERY with *dead_creatorp set, and the lock stays held when
 *	the caller will recover.
 */
int
__env_open_registered(DB_ENV *dbenv, uint32_t flags, uint32_t orig_flags,
    int will_recover, int *dead_creatorp)
{
	ENV *env;
	int ret, retry_ok, t_ret;

	env = dbenv->env;
	*dead_creatorp = 0;
	if (LF_ISSET(DB_PRIVATE))
		return (__env_open_regions(dbenv, flags, orig_flags, 1));
	ret = __env_open_regions(dbenv, flags & ~(uint32_t)DB_CREATE,
	    orig_flags, 1);
	if (ret != EAGAIN && (ret != ENOENT || !LF_ISSET(DB_CREATE)))
		return (ret);
	/* After the join's wait for unready regions, no second wait. */
	retry_ok = ret == ENOENT;
	if ((ret = __env_registry_excl_lock(env, 1)) != 0)
		return (ret);
	ret = __env_open_regions(dbenv, flags, orig_flags, retry_ok);
	if (ret == EAGAIN) {
		*dead_creatorp = 1;
		ret = DB_RUNRECOVERY;
		if (will_recover)
			return (ret);
		__db_errx(env,
    "environment regions left unfinished by a process that died creating "
		    "them: recovery is needed");
	}
	if ((t_ret = __env_registry_excl_lock(env, 0)) != 0 && ret == 0) {
		ret = t_ret;
		(void)__env_refresh(dbenv, orig_flags, 0);
	}
	return (ret);
}

/*
 * The mutexes the lock, log, transaction and buffer-pool subsystems will
 * allocate, for the mutex region's default size.  The environment asks,
 * as it opens those subsystems, so the mutex module below them never
 * calls up.
 */
static uint32_t
__env_mutexes_needed(ENV *env)
{
	return (__lock_mutexes_needed(env) + __log_mutexes_needed(env) +
	    __txn_mutexes_needed(env) + __memp_mutex_count_estimate(env));
}

/* The subsystems an open asks for, and their bits in the primary region. */
static const struct {
	uint32_t open;		/* DB_INIT_* */
	uint32_t init;		/* REGENV_INIT_* */
} __env_init_bits[] = {
	{ DB_INIT_CDB, REGENV_INIT_CDB },
	{ DB_INIT_LOCK, REGENV_INIT_LOCK },
	{ DB_INIT_LOG, REGENV_INIT_LOG },
	{ DB_INIT_MPOOL, REGENV_INIT_MPOOL },
	{ DB_INIT_REP, REGENV_INIT_REP },
	{ DB_INIT_TXN, REGENV_INIT_TXN },
};

/*
 * __env_open_flags_set --
 *	The environment flags that the open flags set, and the primary
 *	region's subsystem bits for what the open asks for.
 */
static uint32_t
__env_open_flags_set(ENV *env, uint32_t flags)
{
	uint32_t i, init_flags;

	if (LF_ISSET(DB_LOCKDOWN))
		F_SET(env, ENV_LOCKDOWN);
	if (LF_ISSET(DB_PRIVATE))
		F_SET(env, ENV_PRIVATE);
	if (LF_ISSET(DB_RECOVER_FATAL))
		F_SET(env, ENV_RECOVER_FATAL);
	if (LF_ISSET(DB_SYSTEM_MEM))
		F_SET(env, ENV_SYSTEM_MEM);
	if (LF_ISSET(DB_THREAD))
		F_SET(env, ENV_THREAD);

	init_flags = 0;
	for (i = 0; i < sizeof(__env_init_bits) / sizeof(__env_init_bits[0]);
	    ++i)
		if (LF_ISSET(__env_init_bits[i].open))
			init_flags |= __env_init_bits[i].init;
	if (F_ISSET(env->dbenv, DB_ENV_CDB_ALLDB))
		init_flags |= REGENV_INIT_CDB_ALLDB;
	return (init_flags);
}

/*
 * __env_open_flags_joined --
 *	Add to *flagsp the subsystems of the primary region just created or
 *	joined (a join takes those its creator configured), with the
 *	settings that come with them.
 */
static int
__env_open_flags_joined(ENV *env, uint32_t init_flags, uint32_t *flagsp)
{
	DB_ENV *dbenv;
	uint32_t i;
	int ret;

	dbenv = env->dbenv;
	for (i = 0; i < sizeof(__env_init_bits) / sizeof(__env_init_bits[0]);
	    ++i)
		if (init_flags & __env_init_bits[i].init)
			*flagsp |= __env_init_bits[i].open;
	if ((init_flags & REGENV_INIT_CDB_ALLDB) &&
	    (ret = dbenv->set_flags(dbenv, DB_CDB_ALLDB, 1)) != 0)
		return (ret);
	if (*flagsp & DB_INIT_CDB) {
		F_SET(env, ENV_CDB);
		*flagsp |= DB_INIT_LOCK;
	}
	return (0);
}

/*
 * __env_open_regions --
 *	Create or join the primary region, then let every configured
 *	subsystem create or join its region in order, run recovery when asked
 *	and mark a new environment ready.
 */
int
__env_open_regions(DB_ENV *dbenv, uint32_t flags, uint32_t orig_flags,
    int retry_ok)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	REGENV *renv;
	uint32_t init_flags;
	int create_ok, created, rep_check, ret;

	env = dbenv->env;
	ip = NULL;
	rep_check = 0;
	created = 0;
	create_ok = LF_ISSET(DB_CREATE) ? 1 : 0;

	init_flags = __env_open_flags_set(env, flags);
	if ((ret = __env_primary_attach(env, &init_flags, create_ok,
	    retry_ok)) != 0)
		goto err;
	created = F_ISSET(env->reginfo, REGION_CREATE) ? 1 : 0;
	renv = (REGENV *)env->reginfo->primary;
	if ((ret = __env_open_flags_joined(env, init_flags, &flags)) != 0)
		goto err;

	env->open_flags = flags;
	F_SET(env, ENV_OPEN_CALLED);

	if ((ret = __mutex_region_open(env, create_ok,
	    __env_mutexes_needed(env))) != 0)
		goto err;
	/*
	 * The primary region's mutexes are taken as soon as it is joined:
	 * ids that another process left there must name mutexes of the
	 * environment region, two of them.
	 */
	if (!created) {
		db_mutex_t ids[] = { renv->mtx_regenv, renv->mtx_failchk };

		if ((ret = __mutex_ids_kind_check(env, env->reginfo, ids, 2,
		    MUTEX_KIND_ENV_REGION)) != 0 ||
		    (ret = __mutex_ids_distinct_check(env, env->reginfo,
		    ids, 2)) != 0)
			goto err;
	}
	env->reginfo->mtx_alloc = renv->mtx_regenv;

	if ((ret = __env_thread_table_init(env, created)) != 0)
		goto err;

	if ((ret = __env_enter(env, &ip)) != 0)
		goto err;
	/*
	 * The registry's failure check attaches the regions of a process
	 * that may have died holding their mutexes: this thread is the
	 * check's own, and a dead holder must be reported, not waited for.
	 */
	if (ip != NULL && F_ISSET(dbenv, DB_ENV_IN_FAILCHK))
		ip->dbth_state = THREAD_FAILCHK;

	if ((ret = __env_refcount_increment(env)) != 0)
		goto err;

	if ((ret = __mutex_alloc(env, MUTEX_KIND_ENV_HANDLE,
	    DB_MUTEX_PROCESS_PRIVATE, &dbenv->mtx_db_env)) != 0 ||
	    (ret = __mutex_alloc(env, MUTEX_KIND_ENV_HANDLE,
	    DB_MUTEX_PROCESS_PRIVATE, &env->mtx_env)) != 0)
		goto err;

	if (LF_ISSET(DB_INIT_REP) && (ret = __rep_region_attach(env)) != 0)
		goto err;

	env->reginfo->mtx_alloc = renv->mtx_regenv;

	if (__rep_is_replicated(env)) {
		if ((ret = __rep_api_enter_env(env, 0)) != 0)
			goto err;
		rep_check = 1;
	}

	if (LF_ISSET(DB_INIT_MPOOL)) {
		if ((ret = __memp_region_open(env, create_ok)) != 0)
			goto err;
		if (create_ok && (ret = dbenv->memp_set_config(dbenv,
		    DB_MEMP_SUPPRESS_WRITE, 1)) != 0)
			goto err;
		env->dblist.first = NULL;
		env->dblist.last = &env->dblist.first;
		if ((ret = __mutex_alloc(env, MUTEX_KIND_ENV_DBLIST,
		    DB_MUTEX_PROCESS_PRIVATE, &env->mtx_dblist)) != 0)
			goto err;
		if ((ret = __memp_pgio_register(env, -1,
		    __db_pgin, __db_pgout, __db_pgcheck)) != 0)
			goto err;
	}

	if (LF_ISSET(DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN) &&
	    (ret = __crypto_env_setup(env)) != 0)
		goto err;

	if ((ret = __mutex_alloc(env, MUTEX_KIND_TWISTER,
	    DB_MUTEX_PROCESS_PRIVATE, &env->mtx_mt)) != 0)
		goto err;

	if (LF_ISSET(DB_INIT_LOG | DB_INIT_TXN) &&
	    (ret = __log_region_open(env, create_ok)) != 0)
		goto err;
	if (LF_ISSET(DB_INIT_LOCK) &&
	    (ret = __lock_region_open(env, create_ok)) != 0)
		goto err;
	if (LF_ISSET(DB_INIT_TXN)) {
		if ((ret = __txn_region_open(env, create_ok)) != 0)
			goto err;
		if ((ret = __env_recovery_table_init(env,
		    DB_LOGVERSION)) != 0)
			goto err;
	}

	if (LF_ISSET(DB_RECOVER | DB_RECOVER_FATAL) &&
	    (ret = __env_recovery_run(env, ip, NULL, NULL, 1,
	    flags & (DB_RECOVER | DB_RECOVER_FATAL))) != 0)
		goto err;

	if (env->tx_handle != NULL &&
	    !(dbenv->lg_flags & DB_LOG_IN_MEMORY) && created &&
	    !LF_ISSET(DB_RECOVER | DB_RECOVER_FATAL) &&
	    (ret = __txn_restart_ids(env)) != 0)
		goto err;

	(void)__env_region_magic_set(env);

	if (rep_check) {
		rep_check = 0;
		if ((ret = __rep_api_leave(env)) != 0)
			goto err;
	}
	if (LF_ISSET(DB_INIT_MPOOL))
		(void)dbenv->memp_set_config(dbenv, DB_MEMP_SUPPRESS_WRITE, 0);

	__env_leave(env, ip);
	return (0);

err:	if (created && env->reginfo != NULL) {
		/*
		 * A half-made environment must not be joined: panic it, then
		 * mark it finished so that removal can attach and destroy
		 * every region it has, and remove its files.
		 */
		ret = __env_panic(env, ret);
		(void)__env_region_magic_set(env);
		(void)__env_refresh(dbenv, orig_flags, rep_check);
		/*
		 * Private regions died with the refresh and have no files;
		 * attaching to "remove" them would only build a new one.
		 */
		if (!F_ISSET(env, ENV_PRIVATE))
			(void)__env_regions_remove(env);
		(void)__env_refresh(dbenv, orig_flags, 0);
	} else
		(void)__env_refresh(dbenv, orig_flags, rep_check);
	F_CLR(env, ENV_OPEN_CALLED);
	return (ret);
}

/*
 * __env_refresh --
 *	Tear down what open built, subsystem by subsystem, and restore the
 *	handle's public flags.  Every step runs; the first error is returned.
 *	Safe to call on a handle with nothing attached.
 */
int
__env_refresh(DB_ENV *dbenv, uint32_t orig_flags, int rep_check)
{
	ENV *env;
	int i, ret;

	env = dbenv->env;
	ret = 0;

	/*
	 * The teardown takes mutexes, which a tracked thread takes only from
	 * inside the library: an open that failed after its thread left
	 * again (a failure check at open that asks for recovery) marks it
	 * inside once more.  The end of the teardown marks it outside.
	 */
	if (env->thr_hashtab != NULL && !F_ISSET(dbenv, DB_ENV_IN_FAILCHK))
		DB_TRET(__env_thread_info_set(env, NULL, THREAD_ACTIVE));

	if (env->tx_handle != NULL)
		DB_TRET(__txn_region_close(env));
	if (env->lg_handle != NULL)
		DB_TRET(__log_region_close(env));
	if (env->lk_handle != NULL) {
		if (!F_ISSET(env, ENV_THREAD) && env->env_locker != NULL)
			DB_TRET(__lock_locker_discard(env, env->env_locker));
		env->env_locker = NULL;
		DB_TRET(__lock_region_detach(env));
	}

	DB_TRET(__mutex_free(env, &dbenv->mtx_db_env));
	DB_TRET(__mutex_free(env, &env->mtx_env));

	if (env->db_ref != 0) {
		__db_errx(env, "Database handles still open at environment close");
		__db_env_dblist_report(env);
		if (ret == 0)
			ret = EINVAL;
	}
	env->dblist.first = NULL;
	env->dblist.last = &env->dblist.first;
	DB_TRET(__mutex_free(env, &env->mtx_dblist));
	DB_TRET(__mutex_free(env, &env->mtx_mt));
	if (env->mt_state != NULL) {
		__os_free(env, env->mt_state);
		env->mt_state = NULL;
	}

	if (env->mp_handle != NULL) {
		if (F_ISSET(env, ENV_PRIVATE))
			DB_TRET(__memp_sync_pages(env, NULL, 0,
			    ENV_PRIVATE_SYNC_FLAGS, NULL, NULL));
		DB_TRET(__memp_env_teardown(env));
	}

	if (rep_check)
		DB_TRET(__rep_api_leave(env));
	if (env->rep_handle != NULL)
		DB_TRET(__rep_region_detach(env));

	if (env->reginfo != NULL)
		DB_TRET(__crypto_region_release(env));

	if (env->thr_hashtab != NULL) {
		DB_TRET(__env_thread_info_set(env, NULL, THREAD_OUT));
		__env_nest.ip = NULL;
		__env_nest.depth = 0;
	}

	DB_TRET(__env_refcount_decrement(env));

	if (env->mutex_handle != NULL)
		DB_TRET(__mutex_env_teardown(env));

	if (env->reginfo != NULL) {
		if (F_ISSET(env, ENV_PRIVATE)) {
			__env_thread_table_free(env);
			DB_TRET(__env_primary_detach(env, 1));
		} else
			DB_TRET(__env_primary_detach(env, 0));
	}

	if (env->mutex_iq != NULL) {
		__os_free(env, env->mutex_iq);
		env->mutex_iq = NULL;
	}
	env->mutex_iq_next = env->mutex_iq_max = 0;
	for (i = 0; i < 2; ++i) {
		if (env->recover_table[i].dtab != NULL)
			__os_free(env, env->recover_table[i].dtab);
		env->recover_table[i].dtab = NULL;
		env->recover_table[i].dtab_size = 0;
	}

	dbenv->flags = orig_flags;
	return (ret);
}

/*
 * __env_close_pp --
 *	DB_ENV->close.  The handle is freed whatever the result, unless the
 *	environment has panicked.
 */
int
__env_close_pp(DB_ENV *dbenv, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep_check, ret, t_ret;

	env = dbenv->env;
	ret = 0;
	rep_check = 0;

	if (flags != 0)
		ret = __db_flags_error(env, "DB_ENV->close", 0);

	if (ENV_OPENED(env) && __env_panic_isset(env) &&
	    !F_ISSET(dbenv, DB_ENV_NOPANIC)) {
		if (dbenv->registry != NULL)
			(void)__env_registry_leave(env, 0);
		(void)__env_file_handles_check(env);
		if (__rep_is_replicated(env))
			(void)__repmgr_shutdown(env);
		return (__env_panic_report(env));
	}

	DB_RET(__env_enter(env, &ip));
	(void)ip;

	/*
	 * A close never waits on a replication lockout: the one in force
	 * may be this process's own unfinished internal initialisation,
	 * which nothing would end once its handle is gone.  Locked out, the
	 * handle closes without being counted in and out.
	 */
	if (__rep_is_replicated(env)) {
		DB_TRET(__repmgr_shutdown(env));
		if ((t_ret = __rep_api_enter_env_nowait(env)) == 0)
			rep_check = 1;
		else if (t_ret != DB_REP_LOCKOUT && ret == 0)
			ret = t_ret;
	}

	DB_TRET(__env_handle_close(dbenv, rep_check));
	return (ret);
}

/*
 * __env_handle_close --
 *	Close the environment for this process and free the handle.
 */
int
__env_handle_close(DB_ENV *dbenv, int rep_check)
{
	ENV *env;
	int i, ret;

	env = dbenv->env;
	ret = 0;

	if (env->tx_handle != NULL)
		DB_TRET(__txn_close_restored_files(env));
	DB_TRET(__rep_close_handles(env));
	DB_TRET(__env_refresh(dbenv, 0, rep_check));
	DB_TRET(__crypto_env_teardown(env));
	if (dbenv->registry != NULL)
		DB_TRET(__env_registry_leave(env, 0));
	DB_TRET(__env_file_handles_check(env));

	if (dbenv->log_dir != NULL)
		__os_free(env, dbenv->log_dir);
	if (dbenv->tmp_dir != NULL)
		__os_free(env, dbenv->tmp_dir);
	if (dbenv->data_dirs != NULL) {
		for (i = 0; i < dbenv->data_dir_count; ++i)
			__os_free(env, dbenv->data_dirs[i]);
		__os_free(env, dbenv->data_dirs);
	}
	dbenv->log_dir = dbenv->tmp_dir = dbenv->create_dir = NULL;
	dbenv->data_dirs = NULL;
	dbenv->data_dir_count = dbenv->data_dir_cap = 0;
	if (dbenv->intermediate_dir_mode != NULL)
		__os_free(env, dbenv->intermediate_dir_mode);
	if (env->db_home != NULL)
		__os_free(env, env->db_home);
	if (dbenv->passwd != NULL) {
		memset(dbenv->passwd, 0, dbenv->passwd_len);
		__os_free(env, dbenv->passwd);
		dbenv->passwd = NULL;
	}

	__env_handle_destroy(dbenv);
	return (ret);
}

/*
 * __env_file_handles_check --
 *	Report and close file handles left open at close.
 */
int
__env_file_handles_check(ENV *env)
{
	DB_FH *fhp;
	int ret;

	ret = 0;
	if (env->fdlist.first == NULL)
		return (0);
	__db_errx(env, "File handles still open at environment close");
	while ((fhp = env->fdlist.first) != NULL) {
		__db_errx(env, "Open file handle: %s",
		    fhp->name == NULL ? "unnamed" : fhp->name);
		(void)__os_closehandle(env, fhp);
		ret = EINVAL;
		if (env->fdlist.first == fhp)	/* Not unlinked: stop. */
			break;
	}
	return (ret);
}

/*
 * __env_remove_pp --
 *	DB_ENV->remove: destroy the environment's regions and region files
 *	unless it is in use (EBUSY) and DB_FORCE is not given.
 */
int
__env_remove_pp(DB_ENV *dbenv, const char *db_home, uint32_t flags)
{
	ENV *env;
	int ret;

	env = dbenv->env;
	if ((ret = __db_flags_check(env, "DB_ENV->remove", flags,
	    DB_FORCE | DB_USE_ENVIRON | DB_USE_ENVIRON_ROOT)) != 0)
		return (ret);
	DB_RET(__env_illegal_after_open(env, "DB_ENV->remove"));
	if ((ret = __env_config_apply(dbenv, db_home, flags, 0)) != 0)
		return (ret);

	ret = __env_remove_check(env, flags);
	if (ret == 0 || LF_ISSET(DB_FORCE))
		ret = __env_regions_remove(env);

	DB_TRET(__env_handle_close(dbenv, 0));
	return (ret);
}

int
__env_get_open_flags(DB_ENV *dbenv, uint32_t *flagsp)
{
	DB_RET(__env_illegal_before_open(dbenv->env,
	    "DB_ENV->get_open_flags"));
	*flagsp = dbenv->env->open_flags;
	return (0);
}

/*
 * __env_file_grow --
 *	Make a file at least `size' bytes long by writing its last 8192.
 */
int
__env_file_grow(ENV *env, DB_FH *fhp, size_t size)
{
	uint8_t *buf;
	size_t len, nw, off;
	int ret;

	if ((ret = __os_calloc(env, 1, GROW_CHUNK, &buf)) != 0)
		return (ret);
	off = size > GROW_CHUNK ? size - GROW_CHUNK : 0;
	len = size > GROW_CHUNK ? GROW_CHUNK : size;
	if ((ret = __os_seek(env, fhp, (uint32_t)(off / MEGABYTE), MEGABYTE,
	    (uint32_t)(off % MEGABYTE))) == 0)
		ret = __os_write(env, fhp, buf, len, &nw);
	__os_free(env, buf);
	return (ret);
}

/*
 * __env_file_fill --
 *	Overwrite a file of mbytes megabytes and bytes bytes with one byte
 *	value, in 64KB pieces, then flush it.
 */
int
__env_file_fill(ENV *env, DB_FH *fhp, uint32_t mbytes, uint32_t bytes,
    int pattern)
{
	uint8_t *buf;
	size_t len, nw;
	uint32_t i, j;
	int ret;

	if ((ret = __os_malloc(env, FILL_CHUNK, &buf)) != 0)
		return (ret);
	memset(buf, pattern, FILL_CHUNK);
	if ((ret = __os_seek(env, fhp, 0, 0, 0)) != 0)
		goto err;
	for (i = 0; i < mbytes; ++i)
		for (j = 0; j < MEGABYTE / FILL_CHUNK; ++j)
			if ((ret = __os_write(env, fhp, buf, FILL_CHUNK,
			    &nw)) != 0)
				goto err;
	for (; bytes > 0; bytes -= (uint32_t)len) {
		len = bytes < FILL_CHUNK ? bytes : FILL_CHUNK;
		if ((ret = __os_write(env, fhp, buf, len, &nw)) != 0)
			goto err;
	}
	ret = __os_fsync(env, fhp);

err:	__os_free(env, buf);
	return (ret);
}

/*
 * __env_file_overwrite --
 *	Overwrite a file about to be removed three times (0xFF, 0x00, 0xFF)
 *	so that its contents do not survive on the disk.
 */
int
__env_file_overwrite(ENV *env, const char *path)
{
	DB_FH *fhp;
	uint32_t mbytes, bytes;
	int ret;

	if ((ret = __os_open(env, path, 0, DB_OS_REGION, 0, &fhp)) != 0)
		return (ret);
	if ((ret = __os_ioinfo(env, path, fhp, &mbytes, &bytes, NULL)) != 0) {
		__db_err(env, ret, "%s", path);
		goto err;
	}
	if ((ret = __env_file_fill(env, fhp, mbytes, bytes, 0xff)) == 0 &&
	    (ret = __env_file_fill(env, fhp, mbytes, bytes, 0x00)) == 0)
		ret = __env_file_fill(env, fhp, mbytes, bytes, 0xff);

err:	DB_TRET(__os_closehandle(env, fhp));
	return (ret);
}
