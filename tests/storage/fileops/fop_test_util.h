// Helpers of the file-operation tests: an environment with a log and
// transactions, file and directory probes, metadata pages, and the build
// of a file under a temporary name the way the create protocol does it.
#ifndef FOP_TEST_UTIL_H
#define FOP_TEST_UTIL_H

#include "../txn/txn_test_util.h"
#include "mp/mp_int.h"
#include "fileops/fop_int.h"

#include <dirent.h>

#include <set>
#include <string>

namespace foptest {

using txntest::Rec;
using txntest::TxnEnv;

inline bool
exists(const std::string &p)
{
	struct stat sb;
	return stat(p.c_str(), &sb) == 0;
}

inline std::set<std::string>
dir_names(const std::string &dir)
{
	std::set<std::string> out;
	DIR *d = opendir(dir.c_str());
	if (d == nullptr)
		return out;
	for (struct dirent *e; (e = readdir(d)) != nullptr;)
		if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, ".."))
			out.insert(e->d_name);
	closedir(d);
	return out;
}

// Names in the home that are not the environment's own files (regions
// "__db.0NN" and log files).
inline std::set<std::string>
data_names(const std::string &dir)
{
	std::set<std::string> out;
	for (const auto &n : dir_names(dir))
		if (n.rfind("log.", 0) != 0 &&
		    !(n.size() == 8 && n.rfind("__db.0", 0) == 0))
			out.insert(n);
	return out;
}

// A 512-byte metadata page with a B-tree magic and the given id.
inline std::string
meta_page(const uint8_t *fid, uint32_t magic = 0x053162)
{
	std::string page(FOP_META_SIZE, '\0');
	uint32_t version = 9;	/* The B-tree checks its file's version. */
	memcpy(&page[FOP_META_MAGIC_OFF], &magic, 4);
	memcpy(&page[16], &version, 4);
	memcpy(&page[FOP_META_UID_OFF], fid, DB_FILE_ID_SIZE);
	return page;
}

using kvtest::read_file;
using kvtest::write_file;

inline std::string
fid_of(const uint8_t *fid)
{
	return std::string((const char *)fid, DB_FILE_ID_SIZE);
}

// The body of the record at lsn, read through an environment handle
// (either wrapper).
template <class E>
std::string
rec_at(const E &dbenv, const DB_LSN &lsn)
{
	DB_LOGC *c = nullptr;
	std::string out;
	if (dbenv->log_cursor(dbenv.get(), &c, 0) != 0)
		return out;
	DB_LSN l = lsn;
	DBT dbt;
	memset(&dbt, 0, sizeof(dbt));
	if (c->get(c, &l, &dbt, DB_SET) == 0)
		out.assign((const char *)dbt.data, dbt.size);
	(void)c->close(c, 0);
	return out;
}

using kvtest::dbt_of;

// Build name in txn as the create protocol does: a child transaction
// creates the temporary file, writes its metadata page and renames it
// into place.  *fid receives the new file's id; commit says whether the
// child commits (into txn).
inline int
build_file(ENV *env, DB_TXN *txn, const char *name, uint8_t *fid,
    std::string *tmpname = nullptr)
{
	DB_TXN *child = nullptr;
	DB_FH *fhp = nullptr;
	char *tmp = nullptr, *tpath = nullptr;
	int ret;

	if ((ret = __txn_do_begin(env, nullptr, txn, &child, 0)) != 0)
		return ret;
	if ((ret = __db_make_backup_name(env, name, child, &tmp)) != 0)
		goto err;
	if (tmpname != nullptr)
		*tmpname = tmp;
	if ((ret = __fop_create_logged(env, child, &fhp, tmp, nullptr,
	    FILE_KIND_DATA, 0, 0)) != 0)
		goto err;
	if ((ret = __env_path_resolve(env, FILE_KIND_DATA, tmp, nullptr,
	    &tpath)) != 0 || (ret = __os_fileid(env, tpath, 1, fid)) != 0)
		goto err;
	{
		std::string page = meta_page(fid);
		if ((ret = __fop_write_logged(env, child, tmp, nullptr,
		    FILE_KIND_DATA, fhp, 0, 0, 0, &page[0],
		    (uint32_t)page.size(), 1, 0)) != 0)
			goto err;
	}
	(void)__os_closehandle(env, fhp);
	fhp = nullptr;
	if ((ret = __fop_rename_logged(env, child, tmp, name, nullptr, fid,
	    FILE_KIND_DATA, 1, 0)) != 0)
		goto err;
	ret = __txn_do_commit(child, 0);
	child = nullptr;
err:	if (fhp != nullptr)
		(void)__os_closehandle(env, fhp);
	if (child != nullptr)
		(void)__txn_do_abort(child);
	if (tpath != nullptr)
		__os_free(env, tpath);
	if (tmp != nullptr)
		__os_free(env, tmp);
	return ret;
}

// The names of the named in-memory databases in the cache.
inline std::set<std::string>
inmem_names(ENV *env)
{
	std::set<std::string> out;
	char **names = nullptr;
	int cnt = 0;
	if (__memp_inmem_names_list(env, &names, &cnt) != 0)
		return out;
	for (int i = 0; i < cnt; ++i) {
		out.insert(names[i]);
		__os_free(env, names[i]);
	}
	if (names != nullptr)
		__os_free(env, names);
	return out;
}

} // namespace foptest

#endif
