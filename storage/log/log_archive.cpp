/*
 * log/log_archive.cpp --
 *	Which log files an application must keep and which it may remove:
 *	DB_ENV->log_archive, the stable LSN (the checkpoint LSN of the
 *	newest checkpoint record already on disk), the listing of database
 *	files named in the log, and automatic removal.
 *
 *	The list handed to the application is one block from its allocator:
 *	n+1 pointers (the last one NULL) followed by the n names, sorted.
 */
#include "kdb_int.h"
#include "log/log_int.h"
#include <unistd.h>

int (*__log_txn_last_ckp_hook)(ENV *, DB_LSN *);
int (*__log_txn_ckp_decode_hook)(ENV *, const DBT *, DB_LSN *, DB_LSN *);

/* A growable process-memory array of names, closed by NULL. */
typedef struct {
	char **names;
	int n, cap;
} NAME_ARRAY;

static int
__log_names_add(ENV *env, NAME_ARRAY *a, const char *name)
{
	int ret;

	if (a->n + 2 >= a->cap) {
		if ((ret = __os_realloc(env,
		    (size_t)(a->cap + 64) * sizeof(char *), &a->names)) != 0)
			return (ret);
		a->cap += 64;
	}
	if ((ret = __os_strdup(env, name, &a->names[a->n])) != 0)
		return (ret);
	a->names[++a->n] = NULL;
	return (0);
}

static void
__log_names_free(ENV *env, NAME_ARRAY *a)
{
	int i;

	for (i = 0; i < a->n; ++i)
		__os_free(env, a->names[i]);
	if (a->names != NULL)
		__os_free(env, a->names);
	a->names = NULL;
	a->n = a->cap = 0;
}

static int
__log_archive_name_compare(const void *a, const void *b)
{
	return (strcmp(*(char *const *)a, *(char *const *)b));
}

/* Turn the array into the application's single block. */
static int
__log_archive_to_user(ENV *env, NAME_ARRAY *a, char ***listp)
{
	char **list, *p;
	size_t size;
	int i, ret;

	size = sizeof(char *) * (size_t)(a->n + 1);
	for (i = 0; i < a->n; ++i)
		size += strlen(a->names[i]) + 1;
	if ((ret = __os_umalloc(env, size, &list)) != 0)
		return (ret);
	p = (char *)(list + a->n + 1);
	for (i = 0; i < a->n; ++i) {
		list[i] = p;
		(void)strcpy(p, a->names[i]);
		p += strlen(a->names[i]) + 1;
	}
	list[a->n] = NULL;
	*listp = list;
	return (0);
}

/*
 * __log_stable_lsn --
 *	Where recovery would start: the checkpoint LSN of the newest
 *	checkpoint record that is already on disk.
 */
int
__log_stable_lsn(ENV *env, DB_LSN *lsnp)
{
	DB_LOGC *logc;
	DB_LSN lsn, ckp_lsn, last_ckp;
	DBT rec;
	LOG *lp;
	int ret;

	lp = LOG_PRIMARY(env->lg_handle);
	if (__log_txn_last_ckp_hook != NULL) {
		if ((ret = __log_txn_last_ckp_hook(env, &lsn)) != 0)
			return (ret);
	} else if ((ret = __log_cached_ckp_lsn(env, &lsn)) != 0)
		return (ret);
	if ((lsn.file == 0 && lsn.offset == 0) ||
	    __log_txn_ckp_decode_hook == NULL)
		return (DB_NOTFOUND);

	if ((ret = __log_cursor_create(env, &logc)) != 0)
		return (ret);
	memset(&rec, 0, sizeof(rec));
	for (;;) {
		if ((ret = __logc_get_record(logc, &lsn, &rec, DB_SET)) != 0 ||
		    (ret = __log_txn_ckp_decode_hook(env, &rec, &ckp_lsn,
		    &last_ckp)) != 0)
			break;
		if (log_compare(&lsn, &lp->s_lsn) < 0) {
			*lsnp = ckp_lsn;
			break;
		}
		if (last_ckp.file == 0 && last_ckp.offset == 0) {
			ret = DB_NOTFOUND;
			break;
		}
		lsn = last_ckp;
	}
	DB_TRET(__logc_destroy(logc));
	return (ret);
}

/*
 * The extent files of the queue databases named in queues (sorted here)
 * join the names in all.  A queue whose file is gone, or is no queue any
 * more, has none.
 */
static int
__log_archive_queue_extents(ENV *env, NAME_ARRAY *queues, NAME_ARRAY *all)
{
	char **ext, *path;
	int exists, i, j, ret;

	if (env->queue_extent_names == NULL)
		return (0);
	qsort(queues->names, (size_t)queues->n, sizeof(char *),
	    __log_archive_name_compare);
	for (i = 0, ret = 0; i < queues->n && ret == 0; ++i) {
		if (i > 0 && strcmp(queues->names[i], queues->names[i - 1]) == 0)
			continue;
		if (__env_path_resolve(env, FILE_KIND_DATA, queues->names[i],
		    NULL, &path) != 0)
			continue;
		exists = __os_exists(env, path, NULL) == 0;
		__os_free(env, path);
		if (!exists)
			continue;
		if ((ret = env->queue_extent_names(env, queues->names[i],
		    &ext)) == ENOENT || ret == EINVAL) {
			ret = 0;
			continue;
		}
		for (j = 0; ret == 0 && ext != NULL && ext[j] != NULL; ++j)
			ret = __log_names_add(env, all, ext[j]);
		__os_free(env, ext);
	}
	return (ret);
}

/*
 * The database files named by registration records, newest first, with
 * the extent files of the queues among them.
 */
static int
__log_archive_data_files(ENV *env, const char *cwd, NAME_ARRAY *out)
{
	DBREG_REGISTER_ARGS *argp;
	DB_LOGC *logc;
	DB_LSN lsn;
	DBT rec;
	NAME_ARRAY all, queues;
	char *path;
	int i, ret;

	memset(&all, 0, sizeof(all));
	memset(&queues, 0, sizeof(queues));
	if ((ret = __log_cursor_create(env, &logc)) != 0)
		return (ret);
	memset(&rec, 0, sizeof(rec));
	while ((ret = __logc_get_record(logc, &lsn, &rec, DB_PREV)) == 0) {
		if (rec.size < 4) {
			__db_errx(env, "DB_ENV->log_archive: bad log record");
			ret = EINVAL;
			break;
		}
		if (__logrec_get32((const uint8_t *)rec.data) !=
		    DB_DBREG_RECTYPE)
			continue;
		if (__dbreg_register_read(env, rec.data, rec.size, &argp) != 0) {
			__db_errx(env,
			    "DB_ENV->log_archive: unable to read log record");
			ret = EINVAL;
			break;
		}
		if (argp->name.size != 0 &&
		    ((char *)argp->name.data)[argp->name.size - 1] == '\0') {
			ret = __log_names_add(env, &all,
			    (const char *)argp->name.data);
			if (ret == 0 && argp->ftype == DB_QUEUE)
				ret = __log_names_add(env, &queues,
				    (const char *)argp->name.data);
		}
		__os_free(env, argp);
		if (ret != 0)
			break;
	}
	if (ret == DB_NOTFOUND)
		ret = 0;
	DB_TRET(__logc_destroy(logc));
	if (ret == 0 && queues.n != 0)
		ret = __log_archive_queue_extents(env, &queues, &all);
	if (ret != 0 || all.n == 0)
		goto err;

	qsort(all.names, (size_t)all.n, sizeof(char *),
	    __log_archive_name_compare);
	for (i = 0; i < all.n; ++i) {
		if (i > 0 && strcmp(all.names[i], all.names[i - 1]) == 0)
			continue;
		if (__env_path_resolve(env, FILE_KIND_RECOVER, all.names[i],
		    NULL, &path) != 0)
			continue;
		if (__os_exists(env, path, NULL) == 0) {
			if (cwd != NULL && !__os_abspath(path)) {
				char *abs;
				size_t len = strlen(cwd) + strlen(path) + 2;

				if ((ret = __os_malloc(env, len, &abs)) == 0) {
					(void)snprintf(abs, len, "%s/%s",
					    cwd, path);
					ret = __log_names_add(env, out, abs);
					__os_free(env, abs);
				}
			} else
				ret = __log_names_add(env, out, cwd != NULL ?
				    path : all.names[i]);
		}
		__os_free(env, path);
		if (ret != 0)
			break;
	}
err:	__log_names_free(env, &all);
	__log_names_free(env, &queues);
	return (ret);
}

int
__log_archive(ENV *env, char ***listp, uint32_t flags)
{
	DB_LOG *dblp;
	DB_LOGC *logc;
	DB_LSN lsn;
	DBT rec;
	NAME_ARRAY a;
	char cwd[1024], *name, *p, *full;
	uint32_t fnum;
	size_t len;
	int ret;

	dblp = env->lg_handle;
	memset(&a, 0, sizeof(a));
	ret = 0;
	if (flags != DB_ARCHIVE_REMOVE)
		*listp = NULL;
	if (LOG_PRIMARY(dblp)->db_log_inmemory) {
		if (!(flags & DB_ARCHIVE_DATA))
			return (0);
		flags = DB_ARCHIVE_DATA;
	}

	/*
	 * Replication may still need every log file (a client catching up,
	 * a site serving an internal initialisation): then no log file is
	 * removable.
	 */
	if (!(flags & (DB_ARCHIVE_DATA | DB_ARCHIVE_LOG)) &&
	    __rep_is_replicated(env) && __rep_archive_blocked(env) != 0)
		return (0);

	if ((flags & DB_ARCHIVE_ABSOLUTE) && getcwd(cwd, sizeof(cwd)) == NULL) {
		ret = __os_get_errno();
		__db_err(env, ret, "no absolute path for the current directory");
		return (ret);
	}

	switch (flags & ~(uint32_t)DB_ARCHIVE_ABSOLUTE) {
	case DB_ARCHIVE_DATA:
		ret = __log_archive_data_files(env,
		    (flags & DB_ARCHIVE_ABSOLUTE) ? cwd : NULL, &a);
		if (ret != 0)
			goto err;
		goto list;
	case DB_ARCHIVE_REMOVE:
		__log_remove_old_files(env);
		return (0);
	case DB_ARCHIVE_LOG:
		if ((ret = __log_cursor_create(env, &logc)) != 0)
			return (ret);
		memset(&rec, 0, sizeof(rec));
		ret = __logc_get_record(logc, &lsn, &rec, DB_LAST);
		DB_TRET(__logc_destroy(logc));
		if (ret == DB_NOTFOUND) {
			ret = 0;
			lsn = LOG_PRIMARY(dblp)->lsn;
		} else if (ret != 0)
			return (ret);
		fnum = lsn.file;
		break;
	default:
		if ((ret = __log_stable_lsn(env, &lsn)) != 0)
			return (ret == DB_NOTFOUND ? 0 : ret);
		fnum = lsn.file - 1;
		break;
	}

	for (; fnum > 0; --fnum) {
		if ((ret = __log_name(dblp, fnum, &name, NULL, 0)) != 0)
			goto err;
		if (__os_exists(env, name, NULL) != 0) {
			__os_free(env, name);
			if ((flags & DB_ARCHIVE_LOG) &&
			    fnum == lsn.file)
				continue;
			break;
		}
		if (flags & DB_ARCHIVE_ABSOLUTE) {
			if (__os_abspath(name))
				ret = __log_names_add(env, &a, name);
			else {
				len = strlen(cwd) + strlen(name) + 2;
				if ((ret = __os_malloc(env, len, &full)) == 0) {
					(void)snprintf(full, len, "%s/%s",
					    cwd, name);
					ret = __log_names_add(env, &a, full);
					__os_free(env, full);
				}
			}
		} else {
			p = __db_rpath(name);
			ret = __log_names_add(env, &a, p == NULL ? name : p + 1);
		}
		__os_free(env, name);
		if (ret != 0)
			goto err;
	}

list:	if (a.n != 0) {
		qsort(a.names, (size_t)a.n, sizeof(char *),
		    __log_archive_name_compare);
		ret = __log_archive_to_user(env, &a, listp);
	}
err:	__log_names_free(env, &a);
	return (ret);
}

/*
 * __log_remove_old_files --
 *	Remove every log file before the stable LSN's file; errors are
 *	reported, never returned.
 */
void
__log_remove_old_files(ENV *env)
{
	char **list, **p;
	int ret;

	if ((ret = __log_archive(env, &list, DB_ARCHIVE_ABSOLUTE)) != 0) {
		if (ret != DB_NOTFOUND)
			__db_err(env, ret, "log file auto-remove");
		return;
	}
	if (list == NULL)
		return;
	for (p = list; *p != NULL; ++p)
		(void)__os_unlink(env, *p, 0);
	if (list[0] != NULL)
		(void)__os_dir_sync(env, list[0]);
	__os_ufree(env, list);
}

int
__log_archive_pp(DB_ENV *dbenv, char ***listp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbenv->env;
	DB_RET(__env_requires_config(env, env->lg_handle,
	    "DB_ENV->log_archive", DB_INIT_LOG));
	if (flags != 0) {
		if ((ret = __db_flags_check(env, "DB_ENV->log_archive", flags,
		    DB_ARCHIVE_ABSOLUTE | DB_ARCHIVE_DATA | DB_ARCHIVE_LOG |
		    DB_ARCHIVE_REMOVE)) != 0)
			return (ret);
		if (((flags & DB_ARCHIVE_DATA) && (flags & DB_ARCHIVE_LOG)) ||
		    ((flags & DB_ARCHIVE_REMOVE) &&
		    (flags & ~(uint32_t)DB_ARCHIVE_REMOVE)))
			return (__db_flags_error(env, "DB_ENV->log_archive", 1));
	}
	DB_RET(__env_enter(env, &ip));
	ret = __log_archive(env, listp, flags);
	ENV_LEAVE(env, ip);
	return (ret);
}
