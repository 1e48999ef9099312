/*
 * env/env_name.cpp --
 *	File names relative to the environment: the caller gives a plain name
 *	and a kind, and gets back a path built from the home directory and
 *	the directories configured for that kind.  Also the uniquely named
 *	temporary files of databases that have no file name.
 *
 *	Paths are joined with '/', the only separator of this system; an
 *	absolute part (as __os_abspath says) drops the parts before it.
 *	Nothing is created by resolution itself.
 */
#include "kdb_int.h"
#include "env/env_int.h"

static int
__env_path_is_sep(char c)
{
	return (c == PATH_SEPARATOR);
}

/* Append one part of a path, as __env_path_join describes. */
static void
__env_path_append(char *buf, char **endp, const char *part)
{
	char *end;
	size_t len;

	if (part == NULL || part[0] == '\0')
		return;
	end = *endp;
	if (__os_abspath(part))
		end = buf;
	else if (end != buf && !__env_path_is_sep(end[-1]))
		*end++ = PATH_SEPARATOR;
	len = strlen(part);
	memcpy(end, part, len);
	end += len;
	*end = '\0';
	*endp = end;
}

/*
 * __env_path_join --
 *	Build home + dir + file.  With dir_must_exist the home and directory
 *	must name an existing directory, with must_exist the whole path must
 *	exist; otherwise ENOENT.
 */
int
__env_path_join(ENV *env, const char *dir, const char *file, int must_exist,
    int dir_must_exist, char **namep)
{
	const char *home;
	char *buf, *end;
	size_t len;
	int isdir, ret;

	home = env == NULL ? NULL : env->db_home;
	len = (home == NULL ? 0 : strlen(home)) + 1 +
	    (dir == NULL ? 0 : strlen(dir)) + 1 +
	    (file == NULL ? 0 : strlen(file)) + 1;
	if ((ret = __os_malloc(env, len, &buf)) != 0)
		return (ret);
	buf[0] = '\0';
	end = buf;

	__env_path_append(buf, &end, home);
	__env_path_append(buf, &end, dir);
	if (dir_must_exist) {
		isdir = 0;
		if (__os_exists(env, buf[0] == '\0' ? "." : buf, &isdir) != 0 ||
		    !isdir) {
			ret = ENOENT;
			goto err;
		}
	}
	__env_path_append(buf, &end, file);
	if (must_exist && __os_exists(env, buf, NULL) != 0) {
		ret = ENOENT;
		goto err;
	}

	if (namep != NULL)
		*namep = buf;
	else
		__os_free(env, buf);
	return (0);

err:	__os_free(env, buf);
	return (ret);
}

/*
 * __env_path_resolve --
 *	Resolve a file name of the given kind.  *dirp, when given, receives
 *	the directory the path was built from (owned by the DB_ENV, NULL for
 *	the home); for the data kinds it carries in a directory to prefer for
 *	a file that does not exist yet.
 */
int
__env_path_resolve(ENV *env, FILE_KIND kind, const char *file,
    const char **dirp, char **namep)
{
	DB_ENV *dbenv;
	const char *dir;
	int i, ret;

	*namep = NULL;
	dbenv = env == NULL ? NULL : env->dbenv;

	if (file != NULL && __os_abspath(file))
		return (__os_strdup(env, file, namep));

	dir = NULL;
	switch (kind) {
	case FILE_KIND_DATA:
	case FILE_KIND_RECOVER:
		/* An existing file wins wherever it is. */
		for (i = 0; dbenv != NULL && i < dbenv->data_dir_count; ++i) {
			ret = __env_path_join(env, dbenv->data_dirs[i], file,
			    1, 0, namep);
			if (ret == 0) {
				if (dirp != NULL)
					*dirp = dbenv->data_dirs[i];
				return (0);
			}
			if (ret != ENOENT)
				return (ret);
		}
		if ((ret = __env_path_join(env, NULL, file, 1, 0, namep)) == 0) {
			if (dirp != NULL)
				*dirp = NULL;
			return (0);
		}
		if (ret != ENOENT)
			return (ret);
		if (dirp != NULL && *dirp != NULL) {
			ret = __env_path_join(env, *dirp, file, 0,
			    kind == FILE_KIND_RECOVER, namep);
			if (ret == 0)
				return (0);
			if (ret != ENOENT)
				return (ret);
		}
		dir = dbenv == NULL ? NULL : dbenv->create_dir;
		break;
	case FILE_KIND_LOG:
		dir = dbenv == NULL ? NULL : dbenv->log_dir;
		break;
	case FILE_KIND_TMP:
		dir = dbenv == NULL ? NULL : dbenv->tmp_dir;
		break;
	case FILE_KIND_NONE:
	default:
		break;
	}

	if ((ret = __env_path_join(env, dir, file, 0,
	    kind == FILE_KIND_TMP, namep)) == 0 && dirp != NULL)
		*dirp = dir;
	return (ret);
}

/*
 * __env_temp_file_open --
 *	Create and open a new temporary file, removed when it is closed.  The
 *	name is the template with its trailing X's replaced by the low digits
 *	of the process id; while the name is taken, the digits from the first
 *	replaced position on are overwritten by the attempt number in
 *	bijective base 26 ('a' = 1 ... 'z' = 26, "aa" = 27 ...).
 */
int
__env_temp_file_open(ENV *env, uint32_t oflags, DB_FH **fhpp)
{
	char *path, *p, *firstx, *end, letters[8];
	uint32_t n, v;
	size_t nl, room;
	int pid, ret;

	DB_ASSERT(env, fhpp != NULL);
	*fhpp = NULL;

	if ((ret = __env_path_resolve(env, FILE_KIND_TMP, DB_TRAIL,
	    NULL, &path)) != 0)
		return (ret);

	__os_id(env == NULL ? NULL : env->dbenv, &pid, NULL);
	end = path + strlen(path);
	firstx = end;
	for (p = end; p > path && p[-1] == 'X'; --p) {
		p[-1] = (char)('0' + (unsigned)pid % 10);
		pid = (int)((unsigned)pid / 10);
		firstx = p - 1;
	}

	for (n = 1;; ++n) {
		ret = __os_open(env, path, 0,
		    oflags | DB_OS_CREATE | DB_OS_EXCL | DB_OS_TEMP,
		    DB_OS_MODE_DEFAULT, fhpp);
		if (ret == 0)
			break;
		if (ret != EEXIST) {
			__db_err(env, ret, "temporary open: %s", path);
			break;
		}
		/* Next name: n in bijective base 26 at firstx. */
		for (nl = 0, v = n; v > 0 && nl < sizeof(letters); ++nl) {
			--v;
			letters[nl] = (char)('a' + v % 26);
			v /= 26;
		}
		room = (size_t)(end - firstx);
		if (v > 0 || nl > room) {
			ret = EINVAL;
			break;
		}
		for (p = firstx; nl > 0; ++p)
			*p = letters[--nl];
	}

	__os_free(env, path);
	return (ret);
}
