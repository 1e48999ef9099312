/*
 * os/os_name.cpp --
 *	Operations on file names rather than open handles: existence tests,
 *	renaming, removing, creating directories and directory paths, listing
 *	a directory, choosing the temporary directory and the path tests.
 *
 *	Paths are UTF-8 and use '/' as their only separator; '\\' and ':'
 *	are ordinary file-name characters on this system.  An open file may
 *	be removed: its name goes at once, its data when the last descriptor
 *	is closed.
 */
#include "kdb_int.h"
#include "os/os_int.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

/*
 * __os_exists --
 *	0 when path exists; *isdirp, when asked for, is non-zero for a
 *	directory.
 */
int
__os_exists(ENV *env, const char *path, int *isdirp)
{
	struct stat sb;
	int ret;

	if (__os_fileops_verbose(env, 0))
		__db_msg(env, "fileops: stat %s", path);

	RETRY_CHK((stat(path, &sb) != 0), ret);
	if (ret != 0)
		return (ret);
	if (isdirp != NULL)
		*isdirp = S_ISDIR(sb.st_mode);
	return (0);
}

/*
 * __os_rename --
 *	Rename oldname to newname, replacing newname if it exists; the
 *	replacement is atomic.  With silent set a failure is not reported.
 */
int
__os_rename(ENV *env, const char *oldname, const char *newname,
    uint32_t silent)
{
	int ret;

	if (__os_fileops_verbose(env, 0))
		__db_msg(env, "fileops: rename %s to %s", oldname, newname);
	if ((ret = __os_panic_check(env)) != 0)
		return (ret);

	RETRY_CHK((FAULT_HIT(DB_OS_FAULT_RENAME) ||
	    rename(oldname, newname) != 0), ret);
	if (ret == 0)
		(void)__os_fault_event_path(DB_OS_EV_RENAME, oldname, newname,
		    0);
	if (ret != 0 && !silent)
		__db_err_system(env, ret, "MoveFileEx %s %s", oldname, newname);
	return (ret);
}

/*
 * __os_unlink --
 *	Remove the file at path, also while handles still hold it open.  With
 *	overwrite_test set and DB_ENV_OVERWRITE on the environment, the file's
 *	contents are overwritten first.  A missing file gives ENOENT without
 *	a message.
 */
int
__os_unlink(ENV *env, const char *path, int overwrite_test)
{
	int ret;

	if (overwrite_test && env != NULL && env->dbenv != NULL &&
	    env->file_overwrite != NULL &&
	    F_ISSET(env->dbenv, DB_ENV_OVERWRITE))
		(void)env->file_overwrite(env, path);

	if (__os_fileops_verbose(env, 0))
		__db_msg(env, "fileops: unlink %s", path);
	if ((ret = __os_panic_check(env)) != 0)
		return (ret);

	RETRY_CHK((FAULT_HIT(DB_OS_FAULT_UNLINK) || unlink(path) != 0), ret);
	if (ret == 0)
		(void)__os_fault_event_path(DB_OS_EV_UNLINK, path, NULL, 0);
	if (ret != 0 && ret != ENOENT)
		__db_err_system(env, ret, "DeleteFile: %s", path);
	return (ret);
}

/*
 * __os_mkdir --
 *	Create the directory name with mode (0: owner only), as filtered by
 *	the process umask.
 */
int
__os_mkdir(ENV *env, const char *name, int mode)
{
	int ret;

	if (__os_fileops_verbose(env, 0))
		__db_msg(env, "fileops: mkdir %s", name);

	RETRY_CHK((mkdir(name, (mode_t)(mode == 0 ? 0700 : mode)) != 0), ret);
	return (ret);
}

/*
 * __db_mkpath --
 *	Create every missing directory named by the leading components of
 *	name, with the environment's directory mode; the last component (the
 *	file) is not created.
 */
int
__db_mkpath(ENV *env, const char *name)
{
	char *p, *t;
	int ret;

	if ((ret = __os_strdup(env, name, &t)) != 0)
		return (ret);
	for (p = t + 1; *p != '\0'; ++p) {
		if (*p != '/')
			continue;
		*p = '\0';
		if (__os_exists(env, t, NULL) != 0 &&
		    (ret = __os_mkdir(env, t,
		    env == NULL ? 0 : env->dir_mode)) != 0)
			break;
		*p = '/';
	}
	__os_free(env, t);
	return (ret);
}

/*
 * __os_dirlist --
 *	The names in directory dir, without "." and "..", and without
 *	directories unless returndir is set.  The caller frees the list with
 *	__os_dirfree; a directory with no qualifying entries gives no list
 *	and a count of 0.
 */
int
__os_dirlist(ENV *env, const char *dir, int returndir, char ***namesp,
    int *cntp)
{
	struct dirent *dp;
	struct stat sb;
	char **names, path[DB_MAXPATHLEN];
	DIR *dirp;
	int arraysz, cnt, isdir, ret;

	*namesp = NULL;
	*cntp = 0;
	names = NULL;
	arraysz = cnt = 0;
	ret = 0;

	RETRY_CHK(((dirp = opendir(dir)) == NULL), ret);
	if (ret != 0)
		return (ret);

	for (;;) {
		errno = 0;
		if ((dp = readdir(dirp)) == NULL) {
			if (errno != 0)
				ret = __os_posix_err(errno);
			break;
		}
		if (strcmp(dp->d_name, ".") == 0 ||
		    strcmp(dp->d_name, "..") == 0)
			continue;
		if (dp->d_type == DT_UNKNOWN || dp->d_type == DT_LNK) {
			(void)snprintf(path, sizeof(path),
			    "%s/%s", dir, dp->d_name);
			isdir = stat(path, &sb) == 0 && S_ISDIR(sb.st_mode);
		} else
			isdir = dp->d_type == DT_DIR;
		if (isdir && !returndir)
			continue;
		if (cnt >= arraysz) {
			arraysz += 100;
			if ((ret = __os_realloc(env,
			    (size_t)arraysz * sizeof(char *), &names)) != 0)
				break;
		}
		if ((ret = __os_strdup(env, dp->d_name, &names[cnt])) != 0)
			break;
		++cnt;
	}
	if (closedir(dirp) != 0 && ret == 0)
		ret = __os_posix_err(__os_get_syserr());

	if (ret != 0) {
		if (names != NULL)
			__os_dirfree(env, names, cnt);
		return (ret);
	}
	if (cnt == 0) {
		__os_free(env, names);
		names = NULL;
	}
	*namesp = names;
	*cntp = cnt;
	return (0);
}

/*
 * __os_dirfree --
 *	Free a list from __os_dirlist, names from last to first, then the
 *	list.
 */
void
__os_dirfree(ENV *env, char **names, int cnt)
{
	while (cnt > 0)
		__os_free(env, names[--cnt]);
	__os_free(env, names);
}

/* is_dir -- whether path names an existing directory. */
static int
is_dir(ENV *env, const char *path)
{
	int isdir;

	return (__os_exists(env, path, &isdir) == 0 && isdir);
}

/*
 * __os_temp_dir_find --
 *	Choose the temporary directory and store a copy in tmp_dir of the
 *	DB_ENV; the first candidate that qualifies wins:
 *
 *	1. with DB_USE_ENVIRON, or DB_USE_ENVIRON_ROOT for the administrator,
 *	   the first of TMPDIR, TEMP, TMP and TempFolder that is set and not
 *	   empty, taken as it is;
 *	2. /var/tmp, /usr/tmp and /tmp, when they exist as directories;
 *	3. the empty string (the current directory).
 */
int
__os_temp_dir_find(ENV *env, uint32_t flags)
{
	static const char *const vars[] = { "TMPDIR", "TEMP", "TMP",
	    "TempFolder" };
	static const char *const dirs[] = { "/var/tmp", "/usr/tmp", "/tmp" };
	char buf[DB_MAXPATHLEN], *p;
	const char *found;
	size_t i;
	int ret;

	found = "";
	if (LF_ISSET(DB_USE_ENVIRON) ||
	    (LF_ISSET(DB_USE_ENVIRON_ROOT) && __os_isroot()))
		for (i = 0; i < sizeof(vars) / sizeof(vars[0]); ++i) {
			p = buf;
			if ((ret = __os_getenv(env, vars[i], &p,
			    sizeof(buf))) != 0)
				return (ret);
			if (p != NULL && p[0] != '\0') {
				found = p;
				goto done;
			}
		}
	for (i = 0; i < sizeof(dirs) / sizeof(dirs[0]); ++i)
		if (is_dir(env, dirs[i])) {
			found = dirs[i];
			break;
		}

done:	__os_free(env, env->dbenv->tmp_dir);
	env->dbenv->tmp_dir = NULL;
	return (__os_strdup(env, found, &env->dbenv->tmp_dir));
}

/*
 * __os_abspath --
 *	Non-zero when path is absolute.
 */
int
__os_abspath(const char *path)
{
	return (path[0] == '/');
}

/*
 * __db_rpath --
 *	The last path separator in path, or NULL.
 */
char *
__db_rpath(const char *path)
{
	return ((char *)strrchr(path, '/'));
}

/*
 * __os_isroot --
 *	Whether the process runs with administrator rights.
 */
int
__os_isroot(void)
{
	return (geteuid() == 0);
}
