/*
 * env/env_method.cpp --
 *	The environment handle: db_env_create, the method table, the handle's
 *	own configuration methods (directories, flags, password, callbacks,
 *	thread hooks, timeouts, verbosity) and the misuse reporters that every
 *	subsystem's public methods use.  Open, close and remove are in
 *	env_open.cpp; DB_CONFIG, which calls these methods, in env_config.cpp.
 *
 *	The configuration methods take no lock: a handle is configured by one
 *	thread before it is opened and shared.
 */
#include "kdb_int.h"
#include "env/env_int.h"

/*
 * The map between the public DB_ENV->set_flags bits and the bits stored in
 * the handle's flags word, in the order in which they are translated.
 * DB_PANIC_ENVIRONMENT has no row: it acts on the primary region only.
 */
static const struct {
	uint32_t public_bit;
	uint32_t internal_bit;
} env_flag_map[] = {
	{ DB_AUTO_COMMIT,	DB_ENV_AUTO_COMMIT },
	{ DB_CDB_ALLDB,		DB_ENV_CDB_ALLDB },
	{ DB_DIRECT_DB,		DB_ENV_DIRECT_DB },
	{ DB_DSYNC_DB,		DB_ENV_DSYNC_DB },
	{ DB_MULTIVERSION,	DB_ENV_MULTIVERSION },
	{ DB_NOLOCKING,		DB_ENV_NOLOCKING },
	{ DB_NOMMAP,		DB_ENV_NOMMAP },
	{ DB_NOPANIC,		DB_ENV_NOPANIC },
	{ DB_OVERWRITE,		DB_ENV_OVERWRITE },
	{ DB_REGION_INIT,	DB_ENV_REGION_INIT },
	{ DB_TIME_NOTGRANTED,	DB_ENV_TIME_NOTGRANTED },
	{ DB_TXN_NOSYNC,	DB_ENV_TXN_NOSYNC },
	{ DB_TXN_NOWAIT,	DB_ENV_TXN_NOWAIT },
	{ DB_TXN_SNAPSHOT,	DB_ENV_TXN_SNAPSHOT },
	{ DB_TXN_WRITE_NOSYNC,	DB_ENV_TXN_WRITE_NOSYNC },
	{ DB_YIELDCPU,		DB_ENV_YIELDCPU },
};
#define	ENV_FLAG_MAP_SIZE	(sizeof(env_flag_map) / sizeof(env_flag_map[0]))

/* Every public set_flags bit. */
#define	ENV_SET_FLAGS_ALL	0x1ffff

/* Every verbosity bit. */
#define	ENV_VERBOSE_ALL		0x7fff

/* Data-directory array: initial slots. */
#define	DATA_DIR_INITIAL	20

static void __env_err(const DB_ENV *, int, const char *, ...)
    DB_PRINTFLIKE(3, 4);
static void __env_errx(const DB_ENV *, const char *, ...) DB_PRINTFLIKE(2, 3);

/*
 * db_env_create --
 *	Create an environment handle.  Flag DB_RPCCLIENT is accepted and has
 *	no effect; any other flag word is refused.
 */
int
db_env_create(DB_ENV **dbenvpp, uint32_t flags)
{
	DB_ENV *dbenv;
	ENV *env;
	int ret;

	dbenv = NULL;
	env = NULL;
	if (flags != 0 && !LF_ISSET(DB_RPCCLIENT))
		return (EINVAL);

	if ((ret = __os_calloc(NULL, 1, sizeof(DB_ENV), &dbenv)) != 0)
		return (ret);
	if ((ret = __os_calloc(NULL, 1, sizeof(ENV), &env)) != 0) {
		__os_free(NULL, dbenv);
		return (ret);
	}
	dbenv->env = env;
	env->dbenv = dbenv;
	env->file_overwrite = __env_file_overwrite;
	env->queue_extent_names = __qam_extent_name_list;

	if ((ret = __env_methods_init(dbenv)) != 0)
		goto err;
	if ((ret = __lock_env_defaults(dbenv)) != 0 ||
	    (ret = __log_env_defaults(dbenv)) != 0 ||
	    (ret = __memp_env_defaults(dbenv)) != 0 ||
	    (ret = __rep_handle_create(dbenv)) != 0 ||
	    (ret = __txn_env_defaults(dbenv)) != 0)
		goto err;

	*dbenvpp = dbenv;
	return (0);

err:	__env_handle_destroy(dbenv);
	return (ret);
}

/*
 * __env_handle_destroy --
 *	Free a handle and its ENV after the subsystems freed what they keep
 *	in it.  Both records are filled with 0xDB first so that a stale
 *	pointer to them fails fast.
 */
void
__env_handle_destroy(DB_ENV *dbenv)
{
	ENV *env;

	env = dbenv->env;
	__lock_env_free_config(dbenv);
	__log_env_free_config(dbenv);
	__memp_env_free_config(dbenv);
	__rep_handle_destroy(dbenv);
	__txn_env_free_config(dbenv);

	memset(env, 0xdb, sizeof(ENV));
	__os_free(NULL, env);
	memset(dbenv, 0xdb, sizeof(DB_ENV));
	__os_free(NULL, dbenv);
}

/* Misuse reporters. */
int
__env_open_order_error(const ENV *env, const char *name, int after)
{
	__db_errx(env, "%s: method not permitted %s handle's open method",
	    name, after ? "after" : "before");
	return (EINVAL);
}

int
__env_method_forbidden_error(const ENV *env, const char *name)
{
	__db_errx(env, "%s: method not permitted when environment specified",
	    name);
	return (EINVAL);
}

int
__env_subsystem_missing_error(const ENV *env, const char *name,
    uint32_t subsystem)
{
	const char *sub;

	switch (subsystem) {
	case DB_INIT_LOCK:
		sub = "locking";
		break;
	case DB_INIT_LOG:
		sub = "logging";
		break;
	case DB_INIT_MPOOL:
		sub = "memory pool";
		break;
	case DB_INIT_REP:
		sub = "replication";
		break;
	case DB_INIT_TXN:
		sub = "transaction";
		break;
	default:
		sub = "<unspecified>";
		break;
	}
	__db_errx(env,
	    "%s interface requires an environment configured for the %s subsystem",
	    name, sub);
	return (EINVAL);
}

/*
 * Error routing of DB_ENV->err and DB_ENV->errx: to the callback when one
 * is set, and to the stream when one is set or no callback is.
 */
static void
__env_err_route(const DB_ENV *dbenv, db_error_set_t set, int error,
    const char *fmt, va_list ap)
{
	va_list ap2;

	if (dbenv != NULL && dbenv->errcall != NULL) {
		va_copy(ap2, ap);
		__db_err_to_callback(dbenv, set, error, fmt, ap2);
		va_end(ap2);
	}
	if (dbenv == NULL || dbenv->errfile != NULL || dbenv->errcall == NULL) {
		va_copy(ap2, ap);
		__db_err_to_file(dbenv, set, error, fmt, ap2);
		va_end(ap2);
	}
}

static void
__env_err(const DB_ENV *dbenv, int error, const char *fmt, ...)
{
	va_list ap;

	va_start(ap, fmt);
	__env_err_route(dbenv, DB_ERROR_SET, error, fmt, ap);
	va_end(ap);
}

static void
__env_errx(const DB_ENV *dbenv, const char *fmt, ...)
{
	va_list ap;

	va_start(ap, fmt);
	__env_err_route(dbenv, DB_ERROR_NOT_SET, 0, fmt, ap);
	va_end(ap);
}

/* Flag translation between the public and the stored form. */
void
__env_flags_translate(uint32_t in, uint32_t *outp)
{
	size_t i;

	*outp = 0;
	for (i = 0; i < ENV_FLAG_MAP_SIZE && in != 0; ++i)
		if (in & env_flag_map[i].public_bit) {
			*outp |= env_flag_map[i].internal_bit;
			in &= ~env_flag_map[i].public_bit;
		}
}

void
__env_flags_collect(uint32_t in, uint32_t *outp)
{
	size_t i;

	*outp = 0;
	for (i = 0; i < ENV_FLAG_MAP_SIZE; ++i)
		if (in & env_flag_map[i].internal_bit)
			*outp |= env_flag_map[i].public_bit;
}

static int
__env_get_flags(DB_ENV *dbenv, uint32_t *flagsp)
{
	REGENV *renv;
	uint32_t flags;

	__env_flags_collect(dbenv->flags, &flags);
	if ((renv = ENV_REGENV(dbenv->env)) != NULL && renv->panic != 0)
		flags |= DB_PANIC_ENVIRONMENT;
	*flagsp = flags;
	return (0);
}

int
__env_set_flags(DB_ENV *dbenv, uint32_t flags, int on)
{
	ENV *env;
	uint32_t mapped;
	int mem_on, ret;

	env = dbenv->env;
	if (flags & ~(uint32_t)ENV_SET_FLAGS_ALL)
		return (__db_flags_error(env, "DB_ENV->set_flags", 0));
	if (on) {
		if ((ret = __db_flags_conflict_check(env, "DB_ENV->set_flags",
		    flags, DB_TXN_NOSYNC, DB_TXN_WRITE_NOSYNC)) != 0)
			return (ret);
		if (LF_ISSET(DB_DIRECT_DB) && !__os_direct_io_supported()) {
			__db_errx(env,
	"DB_ENV->set_flags: direct I/O either not configured or not supported");
			return (EINVAL);
		}
	}

	if (LF_ISSET(DB_CDB_ALLDB) && ENV_OPENED(env))
		return (__env_open_order_error(env,
		    "DB_ENV->set_flags: DB_CDB_ALLDB", 1));
	if (LF_ISSET(DB_PANIC_ENVIRONMENT)) {
		if (!ENV_OPENED(env))
			return (__env_open_order_error(env,
			    "DB_ENV->set_flags: DB_PANIC_ENVIRONMENT", 0));
		if (on) {
			__db_errx(env, "Environment panic set");
			(void)__env_panic(env, DB_RUNRECOVERY);
		} else
			__env_panic_flag_set(env, 0);
	}
	if (LF_ISSET(DB_REGION_INIT) && ENV_OPENED(env))
		return (__env_open_order_error(env,
		    "DB_ENV->set_flags: DB_REGION_INIT", 1));

	/*
	 * The two no-sync flags exclude each other: setting or clearing
	 * either clears both first.  Neither works with an in-memory log.
	 */
	if (LF_ISSET(DB_TXN_NOSYNC | DB_TXN_WRITE_NOSYNC)) {
		F_CLR(dbenv, DB_ENV_TXN_NOSYNC | DB_ENV_TXN_WRITE_NOSYNC);
		if (!ENV_OPENED(env)) {
			if ((ret = dbenv->log_set_config(dbenv,
			    DB_LOG_IN_MEMORY, 0)) != 0)
				return (ret);
		} else if (env->lg_handle != NULL) {
			if ((ret = dbenv->log_get_config(dbenv,
			    DB_LOG_IN_MEMORY, &mem_on)) != 0)
				return (ret);
			if (mem_on) {
				__db_errx(env,
	"DB_TXN_NOSYNC and DB_TXN_WRITE_NOSYNC may not be used with DB_LOG_IN_MEMORY");
				return (EINVAL);
			}
		}
	}

	__env_flags_translate(flags, &mapped);
	if (on)
		F_SET(dbenv, mapped);
	else
		F_CLR(dbenv, mapped);
	return (0);
}

/* Allocator hooks of memory handed to the application. */
static int
__env_get_alloc(DB_ENV *dbenv, void *(**mallocp)(size_t),
    void *(**reallocp)(void *, size_t), void (**freep)(void *))
{
	if (mallocp != NULL)
		*mallocp = dbenv->app_malloc;
	if (reallocp != NULL)
		*reallocp = dbenv->app_realloc;
	if (freep != NULL)
		*freep = dbenv->app_free;
	return (0);
}

static int
__env_set_alloc(DB_ENV *dbenv, void *(*mallocf)(size_t),
    void *(*reallocf)(void *, size_t), void (*freef)(void *))
{
	DB_RET(__env_illegal_after_open(dbenv->env, "DB_ENV->set_alloc"));
	dbenv->app_malloc = mallocf;
	dbenv->app_realloc = reallocf;
	dbenv->app_free = freef;
	return (0);
}

static int
__env_get_app_dispatch(DB_ENV *dbenv,
    int (**app_dispatchp)(DB_ENV *, DBT *, DB_LSN *, db_recops))
{
	if (app_dispatchp != NULL)
		*app_dispatchp = dbenv->app_dispatch;
	return (0);
}

static int
__env_set_app_dispatch(DB_ENV *dbenv,
    int (*app_dispatch)(DB_ENV *, DBT *, DB_LSN *, db_recops))
{
	DB_RET(__env_illegal_after_open(dbenv->env,
	    "DB_ENV->set_app_dispatch"));
	dbenv->app_dispatch = app_dispatch;
	return (0);
}

/* Directories. */
static int
__env_get_create_dir(DB_ENV *dbenv, const char **dirp)
{
	*dirp = dbenv->create_dir;
	return (0);
}

int
__env_set_create_dir(DB_ENV *dbenv, const char *dir)
{
	int i;

	for (i = 0; i < dbenv->data_dir_count; ++i)
		if (strcmp(dir, dbenv->data_dirs[i]) == 0)
			break;
	if (i == dbenv->data_dir_count) {
		__db_errx(dbenv->env, "Directory %s not in environment list.",
		    dir);
		return (EINVAL);
	}
	dbenv->create_dir = dbenv->data_dirs[i];
	return (0);
}

static int
__env_get_data_dirs(DB_ENV *dbenv, const char ***dirpp)
{
	*dirpp = (const char **)dbenv->data_dirs;
	return (0);
}

/*
 * __env_add_data_dir --
 *	Append a copy of the directory.  The array keeps one slot free for its
 *	NULL terminator: it doubles when the count reaches capacity - 2.
 */
int
__env_add_data_dir(DB_ENV *dbenv, const char *dir)
{
	ENV *env;
	int ret;

	env = dbenv->env;
	DB_RET(__env_illegal_after_open(env, "DB_ENV->add_data_dir"));
	if (dbenv->data_dirs == NULL) {
		if ((ret = __os_calloc(env, DATA_DIR_INITIAL, sizeof(char *),
		    &dbenv->data_dirs)) != 0)
			return (ret);
		dbenv->data_dir_cap = DATA_DIR_INITIAL;
	} else if (dbenv->data_dir_count == dbenv->data_dir_cap - 2) {
		char **dirs = dbenv->data_dirs;
		char *create = dbenv->create_dir;
		int cap = dbenv->data_dir_cap * 2;

		if ((ret = __os_realloc(env, (size_t)cap * sizeof(char *),
		    &dirs)) != 0)
			return (ret);
		dbenv->data_dirs = dirs;
		dbenv->data_dir_cap = cap;
		/* create_dir points at a string, not at a slot: unchanged. */
		dbenv->create_dir = create;
	}
	if ((ret = __os_strdup(env, dir,
	    &dbenv->data_dirs[dbenv->data_dir_count])) != 0)
		return (ret);
	dbenv->data_dirs[++dbenv->data_dir_count] = NULL;
	return (0);
}

int
__env_set_data_dir(DB_ENV *dbenv, const char *dir)
{
	int ret;

	if ((ret = __env_add_data_dir(dbenv, dir)) != 0)
		return (ret);
	if (dbenv->data_dir_count == 1)
		ret = __env_set_create_dir(dbenv, dir);
	return (ret);
}

static int
__env_get_intermediate_dir_mode(DB_ENV *dbenv, const char **modep)
{
	*modep = dbenv->intermediate_dir_mode;
	return (0);
}

/*
 * __env_set_intermediate_dir_mode --
 *	The mode of directories created on the way to a file, as a nine-letter
 *	"rwxrwxrwx" text with '-' for a missing permission.  Only the owner's
 *	read and write bits are kept; the rest are checked for form only.
 */
int
__env_set_intermediate_dir_mode(DB_ENV *dbenv, const char *mode)
{
	static const char letters[] = "rwxrwxrwx";
	ENV *env;
	char *copy;
	int i, mode_bits, ret;

	env = dbenv->env;
	DB_RET(__env_illegal_after_open(env,
	    "DB_ENV->set_intermediate_dir_mode"));

	mode_bits = 0;
	if (strlen(mode) != 9)
		goto bad;
	for (i = 0; i < 9; ++i) {
		if (mode[i] == '-')
			continue;
		if (mode[i] != letters[i])
			goto bad;
		if (i == 0)
			mode_bits |= 0400;
		else if (i == 1)
			mode_bits |= 0200;
	}
	if (mode_bits == 0)
		goto bad;

	if ((ret = __os_strdup(env, mode, &copy)) != 0)
		return (ret);
	if (dbenv->intermediate_dir_mode != NULL)
		__os_free(env, dbenv->intermediate_dir_mode);
	dbenv->intermediate_dir_mode = copy;
	env->dir_mode = mode_bits;
	return (0);

bad:	__db_errx(env,
	    "DB_ENV->set_intermediate_dir_mode: illegal mode \"%s\"", mode);
	return (EINVAL);
}

static int
__env_get_tmp_dir(DB_ENV *dbenv, const char **dirp)
{
	*dirp = dbenv->tmp_dir;
	return (0);
}

int
__env_set_tmp_dir(DB_ENV *dbenv, const char *dir)
{
	ENV *env;

	env = dbenv->env;
	if (dbenv->tmp_dir != NULL)
		__os_free(env, dbenv->tmp_dir);
	dbenv->tmp_dir = NULL;
	return (__os_strdup(env, dir, &dbenv->tmp_dir));
}

static int
__env_get_home(DB_ENV *dbenv, const char **homep)
{
	DB_RET(__env_illegal_before_open(dbenv->env, "DB_ENV->get_home"));
	*homep = dbenv->env->db_home;
	return (0);
}

/* Encryption password. */
static int
__env_get_encrypt_flags(DB_ENV *dbenv, uint32_t *flagsp)
{
	DB_CIPHER *db_cipher;

	db_cipher = dbenv->env->crypto_handle;
	*flagsp = db_cipher != NULL && db_cipher->algorithm == CIPHER_ALG_AES ?
	    DB_ENCRYPT_AES : 0;
	return (0);
}

int
__env_set_encrypt(DB_ENV *dbenv, const char *passwd, uint32_t flags)
{
	DB_CIPHER *db_cipher;
	ENV *env;
	int ret;

	env = dbenv->env;
	DB_RET(__env_illegal_after_open(env, "DB_ENV->set_encrypt"));
	if (flags != 0 && flags != DB_ENCRYPT_AES)
		return (__db_flags_error(env, "DB_ENV->set_encrypt", 0));
	if (passwd == NULL || passwd[0] == '\0') {
		__db_errx(env, "Empty password specified to set_encrypt");
		return (EINVAL);
	}

	if ((db_cipher = env->crypto_handle) == NULL) {
		if ((ret = __os_calloc(env, 1, sizeof(DB_CIPHER),
		    &db_cipher)) != 0)
			return (ret);
		env->crypto_handle = db_cipher;
	}

	if (dbenv->passwd != NULL) {
		memset(dbenv->passwd, 0, dbenv->passwd_len);
		__os_free(env, dbenv->passwd);
		dbenv->passwd = NULL;
		dbenv->passwd_len = 0;
	}
	if ((ret = __os_strdup(env, passwd, &dbenv->passwd)) != 0)
		goto err;
	dbenv->passwd_len = strlen(dbenv->passwd) + 1;

	__db_mac_key_derive(dbenv->passwd, dbenv->passwd_len,
	    db_cipher->mac_key);

	if (flags == 0)
		F_SET(db_cipher, CIPHER_ALG_PENDING);
	else if ((ret = __crypto_cipher_select(env, db_cipher,
	    CIPHER_ALG_AES, 0)) != 0) {
		memset(dbenv->passwd, 0, dbenv->passwd_len);
		__os_free(env, dbenv->passwd);
		dbenv->passwd = NULL;
		dbenv->passwd_len = 0;
		goto err;
	}
	return (0);

err:	__os_free(env, db_cipher);
	env->crypto_handle = NULL;
	return (ret);
}

/* Output streams and callbacks. */
static void
__env_get_errcall(DB_ENV *dbenv,
    void (**errcallp)(const DB_ENV *, const char *, const char *))
{
	*errcallp = dbenv->errcall;
}

static void
__env_set_errcall(DB_ENV *dbenv,
    void (*errcall)(const DB_ENV *, const char *, const char *))
{
	F_CLR(dbenv->env, ENV_NO_OUTPUT_SET);
	dbenv->errcall = errcall;
}

static void
__env_get_errfile(DB_ENV *dbenv, FILE **errfilep)
{
	*errfilep = dbenv->errfile;
}

static void
__env_set_errfile(DB_ENV *dbenv, FILE *errfile)
{
	F_CLR(dbenv->env, ENV_NO_OUTPUT_SET);
	dbenv->errfile = errfile;
}

static void
__env_get_errpfx(DB_ENV *dbenv, const char **errpfxp)
{
	*errpfxp = dbenv->errpfx;
}

static void
__env_set_errpfx(DB_ENV *dbenv, const char *errpfx)
{
	dbenv->errpfx = errpfx;
}

static void
__env_get_msgcall(DB_ENV *dbenv, void (**msgcallp)(const DB_ENV *, const char *))
{
	if (msgcallp != NULL)
		*msgcallp = dbenv->msgcall;
}

static void
__env_set_msgcall(DB_ENV *dbenv, void (*msgcall)(const DB_ENV *, const char *))
{
	dbenv->msgcall = msgcall;
}

static void
__env_get_msgfile(DB_ENV *dbenv, FILE **msgfilep)
{
	*msgfilep = dbenv->msgfile;
}

static void
__env_set_msgfile(DB_ENV *dbenv, FILE *msgfile)
{
	dbenv->msgfile = msgfile;
}

static int
__env_set_paniccall(DB_ENV *dbenv, void (*paniccall)(DB_ENV *, int))
{
	dbenv->paniccall = paniccall;
	return (0);
}

static int
__env_set_event_notify(DB_ENV *dbenv,
    void (*event_notify)(DB_ENV *, uint32_t, void *))
{
	dbenv->event_notify = event_notify;
	return (0);
}

static int
__env_get_feedback(DB_ENV *dbenv, void (**feedbackp)(DB_ENV *, int, int))
{
	if (feedbackp != NULL)
		*feedbackp = dbenv->feedback;
	return (0);
}

static int
__env_set_feedback(DB_ENV *dbenv, void (*feedback)(DB_ENV *, int, int))
{
	dbenv->feedback = feedback;
	return (0);
}

/* Thread hooks. */
static int
__env_isalive_check(DB_ENV *dbenv)
{
	ENV *env = dbenv->env;

	if (ENV_OPENED(env) && env->thr_nbucket == 0) {
		__db_errx(env,
		    "is_alive method specified but no thread region allocated");
		return (EINVAL);
	}
	return (0);
}

static int
__env_get_isalive(DB_ENV *dbenv,
    int (**is_alivep)(DB_ENV *, db_pid_t, db_threadid_t, uint32_t))
{
	int ret;

	if ((ret = __env_isalive_check(dbenv)) != 0)
		return (ret);
	if (is_alivep != NULL)
		*is_alivep = dbenv->is_alive;
	return (0);
}

static int
__env_set_isalive(DB_ENV *dbenv,
    int (*is_alive)(DB_ENV *, db_pid_t, db_threadid_t, uint32_t))
{
	int ret;

	if ((ret = __env_isalive_check(dbenv)) != 0)
		return (ret);
	dbenv->is_alive = is_alive;
	return (0);
}

static int
__env_get_shm_key(DB_ENV *dbenv, long *shm_keyp)
{
	*shm_keyp = dbenv->shm_key;
	return (0);
}

int
__env_set_shm_key(DB_ENV *dbenv, long shm_key)
{
	DB_RET(__env_illegal_after_open(dbenv->env, "DB_ENV->set_shm_key"));
	dbenv->shm_key = shm_key;
	return (0);
}

static int
__env_get_thread_count(DB_ENV *dbenv, uint32_t *countp)
{
	*countp = dbenv->thread_count;
	return (0);
}

int
__env_set_thread_count(DB_ENV *dbenv, uint32_t count)
{
	DB_RET(__env_illegal_after_open(dbenv->env,
	    "DB_ENV->set_thread_count"));
	dbenv->thread_count = count;
	return (0);
}

static int
__env_get_thread_id_fn(DB_ENV *dbenv,
    void (**idp)(DB_ENV *, db_pid_t *, db_threadid_t *))
{
	if (idp != NULL)
		*idp = dbenv->thread_id;
	return (0);
}

static int
__env_set_thread_id(DB_ENV *dbenv,
    void (*id)(DB_ENV *, db_pid_t *, db_threadid_t *))
{
	dbenv->thread_id = id;
	return (0);
}

static int
__env_get_thread_id_string_fn(DB_ENV *dbenv,
    char *(**id_stringp)(DB_ENV *, db_pid_t, db_threadid_t, char *))
{
	if (id_stringp != NULL)
		*id_stringp = dbenv->thread_id_string;
	return (0);
}

static int
__env_set_thread_id_string(DB_ENV *dbenv,
    char *(*id_string)(DB_ENV *, db_pid_t, db_threadid_t, char *))
{
	dbenv->thread_id_string = id_string;
	return (0);
}

/* Timeouts: the registry's here, the others in the lock manager. */
static int
__env_get_timeout(DB_ENV *dbenv, db_timeout_t *timeoutp, uint32_t which)
{
	if (which == DB_SET_REG_TIMEOUT) {
		*timeoutp = dbenv->registry_timeout;
		return (0);
	}
	return (__lock_get_env_timeout(dbenv, timeoutp, which));
}

int
__env_set_timeout(DB_ENV *dbenv, db_timeout_t timeout, uint32_t which)
{
	if (which == DB_SET_REG_TIMEOUT) {
		dbenv->registry_timeout = timeout;
		return (0);
	}
	return (__lock_set_env_timeout(dbenv, timeout, which));
}

/* Verbosity: one bit at a time. */
static int
__env_verbose_bit_ok(uint32_t which)
{
	return (which != 0 && (which & (which - 1)) == 0 &&
	    (which & ~(uint32_t)ENV_VERBOSE_ALL) == 0);
}

static int
__env_get_verbose(DB_ENV *dbenv, uint32_t which, int *onoffp)
{
	if (!__env_verbose_bit_ok(which))
		return (EINVAL);
	*onoffp = (dbenv->verbose & which) ? 1 : 0;
	return (0);
}

int
__env_set_verbose(DB_ENV *dbenv, uint32_t which, int on)
{
	if (!__env_verbose_bit_ok(which))
		return (EINVAL);
	if (on)
		dbenv->verbose |= which;
	else
		dbenv->verbose &= ~which;
	return (0);
}

static int
__env_set_rpc_server(DB_ENV *dbenv, void *cl, const char *host,
    long tsec, long ssec, uint32_t flags)
{
	(void)cl; (void)host; (void)tsec; (void)ssec; (void)flags;
	__db_errx(dbenv->env, "Marrowfen DB was not configured for RPC support");
	return (EINVAL);
}

/* Open, close, remove and the thread and statistics entry points. */
int __env_open_pp(DB_ENV *, const char *, uint32_t, int);
int __env_close_pp(DB_ENV *, uint32_t);
int __env_remove_pp(DB_ENV *, const char *, uint32_t);
int __env_get_open_flags(DB_ENV *, uint32_t *);

/*
 * __env_methods_init --
 *	Fill every slot of the method table and the handle's defaults.
 */
int
__env_methods_init(DB_ENV *dbenv)
{
	ENV *env;

	env = dbenv->env;

	dbenv->add_data_dir = __env_add_data_dir;
	dbenv->close = __env_close_pp;
	dbenv->err = __env_err;
	dbenv->errx = __env_errx;
	dbenv->failchk = __env_failchk_entry;
	dbenv->get_alloc = __env_get_alloc;
	dbenv->get_app_dispatch = __env_get_app_dispatch;
	dbenv->get_create_dir = __env_get_create_dir;
	dbenv->get_data_dirs = __env_get_data_dirs;
	dbenv->get_encrypt_flags = __env_get_encrypt_flags;
	dbenv->get_errcall = __env_get_errcall;
	dbenv->get_errfile = __env_get_errfile;
	dbenv->get_errpfx = __env_get_errpfx;
	dbenv->get_flags = __env_get_flags;
	dbenv->get_feedback = __env_get_feedback;
	dbenv->get_home = __env_get_home;
	dbenv->get_intermediate_dir_mode = __env_get_intermediate_dir_mode;
	dbenv->get_isalive = __env_get_isalive;
	dbenv->get_msgcall = __env_get_msgcall;
	dbenv->get_msgfile = __env_get_msgfile;
	dbenv->get_open_flags = __env_get_open_flags;
	dbenv->get_shm_key = __env_get_shm_key;
	dbenv->get_thread_count = __env_get_thread_count;
	dbenv->get_thread_id_fn = __env_get_thread_id_fn;
	dbenv->get_thread_id_string_fn = __env_get_thread_id_string_fn;
	dbenv->get_timeout = __env_get_timeout;
	dbenv->get_tmp_dir = __env_get_tmp_dir;
	dbenv->get_verbose = __env_get_verbose;
	dbenv->mutex_alloc = __mutex_alloc_pp;
	dbenv->mutex_free = __mutex_free_pp;
	dbenv->mutex_get_align = __mutex_get_align;
	dbenv->mutex_get_increment = __mutex_get_increment;
	dbenv->mutex_get_max = __mutex_get_max;
	dbenv->mutex_get_tas_spins = __mutex_get_tas_spins;
	dbenv->mutex_lock = __mutex_lock_pp;
	dbenv->mutex_set_align = __mutex_set_align;
	dbenv->mutex_set_increment = __mutex_set_increment;
	dbenv->mutex_set_max = __mutex_set_max;
	dbenv->mutex_set_tas_spins = __mutex_set_tas_spins;
	dbenv->mutex_stat = __mutex_stat_pp;
	dbenv->mutex_stat_print = __mutex_stat_print_pp;
	dbenv->mutex_unlock = __mutex_unlock_pp;
	dbenv->open = __env_open_pp;
	dbenv->remove = __env_remove_pp;
	dbenv->set_alloc = __env_set_alloc;
	dbenv->set_app_dispatch = __env_set_app_dispatch;
	dbenv->set_create_dir = __env_set_create_dir;
	dbenv->set_data_dir = __env_set_data_dir;
	dbenv->set_encrypt = __env_set_encrypt;
	dbenv->set_errcall = __env_set_errcall;
	dbenv->set_errfile = __env_set_errfile;
	dbenv->set_errpfx = __env_set_errpfx;
	dbenv->set_event_notify = __env_set_event_notify;
	dbenv->set_feedback = __env_set_feedback;
	dbenv->set_flags = __env_set_flags;
	dbenv->set_intermediate_dir_mode = __env_set_intermediate_dir_mode;
	dbenv->set_isalive = __env_set_isalive;
	dbenv->set_msgcall = __env_set_msgcall;
	dbenv->set_msgfile = __env_set_msgfile;
	dbenv->set_paniccall = __env_set_paniccall;
	dbenv->set_rpc_server = __env_set_rpc_server;
	dbenv->set_shm_key = __env_set_shm_key;
	dbenv->set_thread_count = __env_set_thread_count;
	dbenv->set_thread_id = __env_set_thread_id;
	dbenv->set_thread_id_string = __env_set_thread_id_string;
	dbenv->set_timeout = __env_set_timeout;
	dbenv->set_tmp_dir = __env_set_tmp_dir;
	dbenv->set_verbose = __env_set_verbose;
	dbenv->stat_print = __env_stat_print_entry;

	__db_dbenv_methods(dbenv);
	__lock_dbenv_methods(dbenv);
	__log_dbenv_methods(dbenv);
	__memp_dbenv_methods(dbenv);
	__rep_dbenv_methods(dbenv);
	__repmgr_dbenv_methods(dbenv);
	__txn_dbenv_methods(dbenv);

	dbenv->shm_key = -1;
	dbenv->thread_id = __os_id;
	dbenv->thread_id_string = __env_thread_id_text;

	__os_id(NULL, &env->pid_cache, NULL);
	env->db_ref = 0;
	env->dblist.first = NULL;
	env->dblist.last = &env->dblist.first;
	env->fdlist.first = NULL;
	env->fdlist.last = &env->fdlist.first;
	if (!__db_isbigendian())
		F_SET(env, ENV_LITTLE_ENDIAN_HOST);
	F_SET(env, ENV_NO_OUTPUT_SET);
	return (0);
}
