/*
 * cxx/cxx_db.cpp --
 *	Db: the object over one DB handle, its C++ callbacks and the
 *	database operations.
 *
 *	States: failed (construction error; no handle), created, open, and
 *	finished (after close, remove, rename or verify, whatever their
 *	result: the C layer has consumed the handle).  Without a handle every
 *	method is refused with EINVAL by the object's policy; open returns the
 *	construction error when there is one.
 *
 *	The handle points back at the object (api_internal); the intercepts
 *	find the C++ callbacks through it.  A Db made without an environment
 *	owns a DbEnv over the private environment the C layer made for the
 *	handle; the C layer closes that environment with the handle, so the
 *	DbEnv only forgets it.
 */
#include "cxx_int.h"

#include <ostream>
#include <string>

using kestrel_cxx::unwrap;
using kestrel_cxx::format_text;

using kestrel_cxx::drop_pending;
using kestrel_cxx::rethrow_pending;
using kestrel_cxx::save_pending;

/* Own flag: the environment field is a DbEnv this object made and owns. */
#define	DB_CXX_PRIVATE_ENV	0x1

namespace {

DB *
unwrap(Db *db)
{
	return (db == NULL ? NULL : db->get_DB());
}

/* Verification output: the text to the stream; EIO once it failed. */
extern "C" int
cxx_verify_write(void *handle, const void *text)
{
	std::ostream *out = static_cast<std::ostream *>(handle);
	try {
		*out << static_cast<const char *>(text);
	} catch (...) {
		save_pending();
		return (EIO);
	}
	return (out->fail() ? EIO : 0);
}

} // namespace

/* The C-linkage functions the C handle holds. */
extern "C" {
static int
cxx_append_recno(DB *db, DBT *data, db_recno_t recno)
{
	return (Db::_append_recno_intercept(db, data, recno));
}
static int
cxx_associate(DB *db, const DBT *key, const DBT *data, DBT *retval)
{
	return (Db::_associate_intercept(db, key, data, retval));
}
static int
cxx_associate_foreign(DB *db, const DBT *key, DBT *data, const DBT *fkey,
    int *changed)
{
	return (Db::_associate_foreign_intercept(db, key, data, fkey, changed));
}
static int
cxx_bt_compare(DB *db, const DBT *a, const DBT *b)
{
	return (Db::_bt_compare_intercept(db, a, b));
}
static int
cxx_bt_compress(DB *db, const DBT *prevkey, const DBT *prevdata,
    const DBT *key, const DBT *data, DBT *dest)
{
	return (Db::_bt_compress_intercept(db, prevkey, prevdata, key, data,
	    dest));
}
static int
cxx_bt_decompress(DB *db, const DBT *prevkey, const DBT *prevdata,
    DBT *compressed, DBT *destkey, DBT *destdata)
{
	return (Db::_bt_decompress_intercept(db, prevkey, prevdata, compressed,
	    destkey, destdata));
}
static size_t
cxx_bt_prefix(DB *db, const DBT *a, const DBT *b)
{
	return (Db::_bt_prefix_intercept(db, a, b));
}
static uint32_t
cxx_db_partition(DB *db, DBT *key)
{
	return (Db::_db_partition_intercept(db, key));
}
static int
cxx_dup_compare(DB *db, const DBT *a, const DBT *b)
{
	return (Db::_dup_compare_intercept(db, a, b));
}
static void
cxx_db_feedback(DB *db, int opcode, int pct)
{
	Db::_feedback_intercept(db, opcode, pct);
}
static int
cxx_h_compare(DB *db, const DBT *a, const DBT *b)
{
	return (Db::_h_compare_intercept(db, a, b));
}
static uint32_t
cxx_h_hash(DB *db, const void *bytes, uint32_t len)
{
	return (Db::_h_hash_intercept(db, bytes, len));
}
}

/* -------------------------------------------------------------------------
 * Construction, clean-up, lookup.
 */
Db::Db(DbEnv *dbenv, uint32_t flags)
    : imp_(NULL), dbenv_(dbenv), mpf_(NULL), construct_error_(0), flags_(0),
      construct_flags_(flags), append_recno_callback_(NULL),
      associate_callback_(NULL), associate_foreign_callback_(NULL),
      bt_compare_callback_(NULL), bt_compress_callback_(NULL),
      bt_decompress_callback_(NULL), bt_prefix_callback_(NULL),
      db_partition_callback_(NULL), dup_compare_callback_(NULL),
      feedback_callback_(NULL), h_compare_callback_(NULL),
      h_hash_callback_(NULL)
{
	DB *db;
	int ret;

	if (dbenv_ == NULL)
		flags_ |= DB_CXX_PRIVATE_ENV;
	/*
	 * An environment object without a handle (closed, or failed) is
	 * refused: the C layer would take the missing handle as a request
	 * for a private environment.
	 */
	if (dbenv_ != NULL && dbenv_->get_DB_ENV() == NULL)
		ret = EINVAL;
	else
		ret = db_create(&db, dbenv_ == NULL ? NULL :
		    dbenv_->get_DB_ENV(),
		    construct_flags_ & ~(uint32_t)DB_CXX_RETURN_CODES);
	if (ret == 0) {
		imp_ = db;
		db->api_internal = this;
		if (flags_ & DB_CXX_PRIVATE_ENV)
			dbenv_ = new DbEnv(db->dbenv,
			    construct_flags_ & DB_CXX_RETURN_CODES);
		mpf_ = new DbMpoolFile();
		mpf_->imp_ = db->get_mpf(db);
	}
	if ((construct_error_ = ret) != 0)
		DbEnv::runtime_error(dbenv_, "Db::Db", ret, error_policy());
}

Db::~Db()
{
	DB *db = imp_;

	if (db != NULL) {
		(void)db->close(db, 0);
		drop_pending();
		cleanup();
	}
}

void
Db::cleanup()
{
	if (imp_ == NULL)
		return;
	imp_ = NULL;
	if (flags_ & DB_CXX_PRIVATE_ENV) {
		dbenv_->cleanup();
		delete dbenv_;
		dbenv_ = NULL;
	}
	delete mpf_;
	mpf_ = NULL;
}

int
Db::error_policy()
{
	if (dbenv_ != NULL)
		return (dbenv_->error_policy());
	return ((construct_flags_ & DB_CXX_RETURN_CODES) ?
	    ERROR_POLICY_RETURN : ERROR_POLICY_THROW);
}

int
Db::refuse(const char *caller)
{
	DbEnv::runtime_error(dbenv_, caller, EINVAL, error_policy());
	return (EINVAL);
}

int
Db::finish(int ret, const char *caller)
{
	rethrow_pending();
	if (ret != 0)
		DbEnv::runtime_error(dbenv_, caller, ret, error_policy());
	return (ret);
}

Db *
Db::get_Db(DB *db)
{
	return (static_cast<Db *>(db->api_internal));
}

const Db *
Db::get_const_Db(const DB *db)
{
	return (static_cast<const Db *>(db->api_internal));
}

DB *
Db::get_DB()
{
	return (imp_);
}

const DB *
Db::get_const_DB() const
{
	return (imp_);
}

struct __env *
Db::get_ENV()
{
	DB *db = get_DB();
	return (db == NULL ? NULL : db->env);
}

DbEnv *
Db::get_env()
{
	DB *db = get_DB();
	return (db == NULL ? NULL : DbEnv::get_DbEnv(db->get_env(db)));
}

DbMpoolFile *
Db::get_mpf()
{
	return (mpf_);
}

void *
Db::get_app_private() const
{
	const DB *db = get_const_DB();
	return (db == NULL ? NULL : db->app_private);
}

void
Db::set_app_private(void *value)
{
	DB *db = get_DB();
	if (db != NULL)
		db->app_private = value;
}

/* -------------------------------------------------------------------------
 * Life cycle.
 */
int
Db::open(DbTxn *txn, const char *file, const char *database, DBTYPE type,
    uint32_t flags, int mode)
{
	DB *db = get_DB();
	int ret;

	if (construct_error_ != 0)
		ret = construct_error_;
	else if (db == NULL)
		ret = EINVAL;
	else {
		ret = db->open(db, unwrap(txn), file, database, type, flags,
		    mode);
		/* The buffer-pool file exists once the handle is open. */
		if (mpf_ != NULL)
			mpf_->imp_ = db->get_mpf(db);
	}
	return (finish(ret, "Db::open"));
}

/* close, remove, rename and verify consume the handle, whatever they give. */
int
Db::close(uint32_t flags)
{
	DB *db = get_DB();

	if (db == NULL)
		return (refuse("Db::close"));
	int ret = db->close(db, flags);
	cleanup();
	return (finish(ret, "Db::close"));
}

int
Db::remove(const char *file, const char *database, uint32_t flags)
{
	DB *db = get_DB();

	if (db == NULL)
		return (refuse("Db::remove"));
	int ret = db->remove(db, file, database, flags);
	cleanup();
	return (finish(ret, "Db::remove"));
}

int
Db::rename(const char *file, const char *database, const char *newname,
    uint32_t flags)
{
	DB *db = get_DB();

	if (db == NULL)
		return (refuse("Db::rename"));
	int ret = db->rename(db, file, database, newname, flags);
	cleanup();
	return (finish(ret, "Db::rename"));
}

int
Db::verify(const char *file, const char *database, std::ostream *outfile,
    uint32_t flags)
{
	DB *db = get_DB();

	if (db == NULL)
		return (refuse("Db::verify"));
	int ret = __db_verify_internal(db, file, database, outfile,
	    outfile == NULL ? NULL : cxx_verify_write, flags);
	cleanup();
	return (finish(ret, "Db::verify"));
}

/* -------------------------------------------------------------------------
 * Forwarding.
 */

/* Raises every code but 0. */
#define	DB_FORWARD(name, params, args)					\
int									\
Db::name params								\
{									\
	DB *db = get_DB();						\
	if (db == NULL)							\
		return (refuse("Db::" #name));				\
	return (finish(db->name args, "Db::" #name));			\
}

/* Returns every code as the C operation gave it. */
#define	DB_FORWARD_QUIET(name, params, args)				\
int									\
Db::name params								\
{									\
	DB *db = get_DB();						\
	if (db == NULL)							\
		return (refuse("Db::" #name));				\
	int ret = db->name args;					\
	rethrow_pending();						\
	return (ret);							\
}

/* The C operations that return nothing. */
#define	DB_FORWARD_VOID(name, params, args)				\
void									\
Db::name params								\
{									\
	DB *db = get_DB();						\
	if (db == NULL) {						\
		(void)refuse("Db::" #name);				\
		return;							\
	}								\
	db->name args;							\
}

DB_FORWARD(compact, (DbTxn *txn, Dbt *start, Dbt *stop, DB_COMPACT *c_data,
    uint32_t flags, Dbt *end), (db, unwrap(txn), static_cast<DBT *>(start),
    static_cast<DBT *>(stop), c_data, flags, static_cast<DBT *>(end)))
DB_FORWARD(fd, (int *fdp), (db, fdp))
DB_FORWARD(get_dbname, (const char **filenamep, const char **dbnamep),
    (db, filenamep, dbnamep))
DB_FORWARD(get_open_flags, (uint32_t *flagsp), (db, flagsp))
DB_FORWARD(key_range, (DbTxn *txn, Dbt *key, __key_range *range,
    uint32_t flags), (db, unwrap(txn), static_cast<DBT *>(key), range, flags))
DB_FORWARD(truncate, (DbTxn *txn, uint32_t *countp, uint32_t flags),
    (db, unwrap(txn), countp, flags))
DB_FORWARD(stat, (DbTxn *txn, void *sp, uint32_t flags),
    (db, unwrap(txn), sp, flags))
DB_FORWARD(stat_print, (uint32_t flags), (db, flags))
DB_FORWARD(sync, (uint32_t flags), (db, flags))
DB_FORWARD(upgrade, (const char *name, uint32_t flags), (db, name, flags))
DB_FORWARD(sort_multiple, (Dbt *key, Dbt *data, uint32_t flags),
    (db, static_cast<DBT *>(key), static_cast<DBT *>(data), flags))
DB_FORWARD(get_bt_minkey, (uint32_t *minkeyp), (db, minkeyp))
DB_FORWARD(set_bt_minkey, (uint32_t minkey), (db, minkey))
DB_FORWARD(get_encrypt_flags, (uint32_t *flagsp), (db, flagsp))
DB_FORWARD(set_encrypt, (const char *passwd, uint32_t flags),
    (db, passwd, flags))
DB_FORWARD(get_flags, (uint32_t *flagsp), (db, flagsp))
DB_FORWARD(set_flags, (uint32_t flags), (db, flags))
DB_FORWARD(get_h_ffactor, (uint32_t *ffactorp), (db, ffactorp))
DB_FORWARD(set_h_ffactor, (uint32_t ffactor), (db, ffactor))
DB_FORWARD(get_h_nelem, (uint32_t *nelemp), (db, nelemp))
DB_FORWARD(set_h_nelem, (uint32_t nelem), (db, nelem))
DB_FORWARD(get_lorder, (int *lorderp), (db, lorderp))
DB_FORWARD(set_lorder, (int lorder), (db, lorder))
DB_FORWARD(get_pagesize, (uint32_t *pagesizep), (db, pagesizep))
DB_FORWARD(set_pagesize, (uint32_t pagesize), (db, pagesize))
DB_FORWARD(get_partition_dirs, (const char ***dirsp), (db, dirsp))
DB_FORWARD(set_partition_dirs, (const char **dirs), (db, dirs))
DB_FORWARD(get_partition_keys, (uint32_t *partsp, Dbt **keysp),
    (db, partsp, reinterpret_cast<DBT **>(keysp)))
DB_FORWARD(get_priority, (DB_CACHE_PRIORITY *priorityp), (db, priorityp))
DB_FORWARD(set_priority, (DB_CACHE_PRIORITY priority), (db, priority))
DB_FORWARD(get_q_extentsize, (uint32_t *extentsizep), (db, extentsizep))
DB_FORWARD(set_q_extentsize, (uint32_t extentsize), (db, extentsize))
DB_FORWARD(get_re_delim, (int *delimp), (db, delimp))
DB_FORWARD(set_re_delim, (int delim), (db, delim))
DB_FORWARD(get_re_len, (uint32_t *lenp), (db, lenp))
DB_FORWARD(set_re_len, (uint32_t len), (db, len))
DB_FORWARD(get_re_pad, (int *padp), (db, padp))
DB_FORWARD(set_re_pad, (int pad), (db, pad))
DB_FORWARD(get_re_source, (const char **sourcep), (db, sourcep))
DB_FORWARD(set_re_source, (const char *source), (db, source))
DB_FORWARD(get_cachesize, (uint32_t *gbytesp, uint32_t *bytesp,
    int *ncachep), (db, gbytesp, bytesp, ncachep))
DB_FORWARD(set_cachesize, (uint32_t gbytes, uint32_t bytes, int ncache),
    (db, gbytes, bytes, ncache))
DB_FORWARD(get_create_dir, (const char **dirp), (db, dirp))
DB_FORWARD(set_create_dir, (const char *dir), (db, dir))
DB_FORWARD(set_bt_compare, (db_bt_compare_c_type fn), (db, fn))
DB_FORWARD(set_bt_prefix, (db_bt_prefix_c_type fn), (db, fn))
DB_FORWARD(set_dup_compare, (db_dup_compare_c_type fn), (db, fn))
DB_FORWARD(set_h_compare, (db_h_compare_c_type fn), (db, fn))
DB_FORWARD(set_h_hash, (db_h_hash_c_type fn), (db, fn))

DB_FORWARD_QUIET(get_alloc, (db_malloc_fcn_type *mallocp,
    db_realloc_fcn_type *reallocp, db_free_fcn_type *freep),
    (db, mallocp, reallocp, freep))
DB_FORWARD_QUIET(set_alloc, (db_malloc_fcn_type mallocf,
    db_realloc_fcn_type reallocf, db_free_fcn_type freef),
    (db, mallocf, reallocf, freef))
DB_FORWARD_QUIET(get_byteswapped, (int *isswapped), (db, isswapped))
DB_FORWARD_QUIET(get_type, (DBTYPE *dbtype), (db, dbtype))
DB_FORWARD_QUIET(get_multiple, (), (db))
DB_FORWARD_QUIET(get_transactional, (), (db))

DB_FORWARD_VOID(get_errfile, (FILE **filep), (db, filep))
DB_FORWARD_VOID(set_errfile, (FILE *file), (db, file))
DB_FORWARD_VOID(get_errpfx, (const char **pfxp), (db, pfxp))
DB_FORWARD_VOID(set_errpfx, (const char *pfx), (db, pfx))
DB_FORWARD_VOID(get_msgfile, (FILE **filep), (db, filep))
DB_FORWARD_VOID(set_msgfile, (FILE *file), (db, file))

int
Db::cursor(DbTxn *txn, Dbc **cursorp, uint32_t flags)
{
	DB *db = get_DB();

	if (db == NULL)
		return (refuse("Db::cursor"));
	return (finish(db->cursor(db, unwrap(txn),
	    reinterpret_cast<DBC **>(cursorp), flags), "Db::cursor"));
}

int
Db::join(Dbc **curslist, Dbc **dbcp, uint32_t flags)
{
	DB *db = get_DB();

	if (db == NULL)
		return (refuse("Db::join"));
	return (finish(db->join(db, reinterpret_cast<DBC **>(curslist),
	    reinterpret_cast<DBC **>(dbcp), flags), "Db::join"));
}

int
Db::del(DbTxn *txn, Dbt *key, uint32_t flags)
{
	DB *db = get_DB();

	if (db == NULL)
		return (refuse("Db::del"));
	int ret = db->del(db, unwrap(txn), static_cast<DBT *>(key), flags);
	rethrow_pending();
	if (ret == DB_NOTFOUND || ret == DB_KEYEMPTY)
		return (ret);
	return (finish(ret, "Db::del"));
}

int
Db::exists(DbTxn *txn, Dbt *key, uint32_t flags)
{
	DB *db = get_DB();

	if (db == NULL)
		return (refuse("Db::exists"));
	int ret = db->exists(db, unwrap(txn), static_cast<DBT *>(key), flags);
	rethrow_pending();
	if (ret == DB_NOTFOUND || ret == DB_KEYEMPTY)
		return (ret);
	return (finish(ret, "Db::exists"));
}

int
Db::get(DbTxn *txn, Dbt *key, Dbt *data, uint32_t flags)
{
	DB *db = get_DB();

	if (db == NULL)
		return (refuse("Db::get"));
	int ret = db->get(db, unwrap(txn), static_cast<DBT *>(key),
	    static_cast<DBT *>(data), flags);
	rethrow_pending();
	switch (ret) {
	case 0:
	case DB_NOTFOUND:
	case DB_KEYEMPTY:
		return (ret);
	case DB_BUFFER_SMALL:
		DbEnv::runtime_error_dbt(dbenv_, "Db::get", data,
		    error_policy());
		return (ret);
	default:
		return (finish(ret, "Db::get"));
	}
}

int
Db::pget(DbTxn *txn, Dbt *key, Dbt *pkey, Dbt *data, uint32_t flags)
{
	DB *db = get_DB();

	if (db == NULL)
		return (refuse("Db::pget"));
	int ret = db->pget(db, unwrap(txn), static_cast<DBT *>(key),
	    static_cast<DBT *>(pkey), static_cast<DBT *>(data), flags);
	rethrow_pending();
	switch (ret) {
	case 0:
	case DB_NOTFOUND:
	case DB_KEYEMPTY:
		return (ret);
	case DB_BUFFER_SMALL:
		if (data != NULL && (data->get_flags() & DB_DBT_USERMEM) &&
		    data->get_size() > data->get_ulen()) {
			DbEnv::runtime_error_dbt(dbenv_, "Db::pget", data,
			    error_policy());
			return (ret);
		}
		return (finish(ret, "Db::pget"));
	default:
		return (finish(ret, "Db::pget"));
	}
}

int
Db::put(DbTxn *txn, Dbt *key, Dbt *data, uint32_t flags)
{
	DB *db = get_DB();

	if (db == NULL)
		return (refuse("Db::put"));
	int ret = db->put(db, unwrap(txn), static_cast<DBT *>(key),
	    static_cast<DBT *>(data), flags);
	rethrow_pending();
	if (ret == DB_KEYEXIST)
		return (ret);
	return (finish(ret, "Db::put"));
}

void
Db::err(int error, const char *format, ...)
{
	DB *db = get_DB();
	va_list ap;

	va_start(ap, format);
	std::string text = format_text(format, ap);
	va_end(ap);
	if (db != NULL)
		db->err(db, error, "%s", text.c_str());
	else
		fprintf(stderr, "%s: %s\n", text.c_str(), db_strerror(error));
	rethrow_pending();
}

void
Db::errx(const char *format, ...)
{
	DB *db = get_DB();
	va_list ap;

	va_start(ap, format);
	std::string text = format_text(format, ap);
	va_end(ap);
	if (db != NULL)
		db->errx(db, "%s", text.c_str());
	else
		fprintf(stderr, "%s\n", text.c_str());
	rethrow_pending();
}

/* -------------------------------------------------------------------------
 * Error and message output: the environment's.
 */
void
Db::get_errcall(error_fcn_type *fnp)
{
	if (dbenv_ != NULL)
		dbenv_->get_errcall(fnp);
	else if (fnp != NULL)
		*fnp = NULL;
}

void
Db::set_errcall(error_fcn_type fn)
{
	if (dbenv_ != NULL)
		dbenv_->set_errcall(fn);
	else
		(void)refuse("Db::set_errcall");
}

void
Db::get_msgcall(message_fcn_type *fnp)
{
	if (dbenv_ != NULL)
		dbenv_->get_msgcall(fnp);
	else if (fnp != NULL)
		*fnp = NULL;
}

void
Db::set_msgcall(message_fcn_type fn)
{
	if (dbenv_ != NULL)
		dbenv_->set_msgcall(fn);
	else
		(void)refuse("Db::set_msgcall");
}

int
Db::set_paniccall(paniccall_fcn_type fn)
{
	if (dbenv_ == NULL)
		return (refuse("Db::set_paniccall"));
	return (dbenv_->set_paniccall(fn));
}

std::ostream *
Db::get_error_stream()
{
	return (dbenv_ == NULL ? NULL : dbenv_->get_error_stream());
}

void
Db::set_error_stream(std::ostream *stream)
{
	if (dbenv_ != NULL)
		dbenv_->set_error_stream(stream);
	else
		(void)refuse("Db::set_error_stream");
}

std::ostream *
Db::get_message_stream()
{
	return (dbenv_ == NULL ? NULL : dbenv_->get_message_stream());
}

void
Db::set_message_stream(std::ostream *stream)
{
	if (dbenv_ != NULL)
		dbenv_->set_message_stream(stream);
	else
		(void)refuse("Db::set_message_stream");
}

/* -------------------------------------------------------------------------
 * C++ callbacks: stored in the object, the C handle given the trampoline.
 * The results are returned as the C setter gave them.
 */
#define	DB_SET_CALLBACK(setter, member, type, tramp)			\
int									\
Db::setter(type fn)							\
{									\
	DB *db = get_DB();						\
	if (db == NULL)							\
		return (refuse("Db::" #setter));			\
	member = fn;							\
	int ret = db->setter(db, fn == NULL ? NULL : tramp);		\
	rethrow_pending();						\
	return (ret);							\
}

#define	DB_GET_CALLBACK(getter, member, type)				\
int									\
Db::getter(type *fnp)							\
{									\
	if (fnp != NULL)						\
		*fnp = member;						\
	return (0);							\
}

DB_SET_CALLBACK(set_append_recno, append_recno_callback_,
    append_recno_fcn_type, cxx_append_recno)
DB_SET_CALLBACK(set_bt_compare, bt_compare_callback_, bt_compare_fcn_type,
    cxx_bt_compare)
DB_SET_CALLBACK(set_bt_prefix, bt_prefix_callback_, bt_prefix_fcn_type,
    cxx_bt_prefix)
DB_SET_CALLBACK(set_dup_compare, dup_compare_callback_, dup_compare_fcn_type,
    cxx_dup_compare)
DB_SET_CALLBACK(set_feedback, feedback_callback_, db_feedback_fcn_type,
    cxx_db_feedback)
DB_SET_CALLBACK(set_h_compare, h_compare_callback_, h_compare_fcn_type,
    cxx_h_compare)
DB_SET_CALLBACK(set_h_hash, h_hash_callback_, h_hash_fcn_type, cxx_h_hash)

DB_GET_CALLBACK(get_append_recno, append_recno_callback_,
    append_recno_fcn_type)
DB_GET_CALLBACK(get_bt_compare, bt_compare_callback_, bt_compare_fcn_type)
DB_GET_CALLBACK(get_bt_prefix, bt_prefix_callback_, bt_prefix_fcn_type)
DB_GET_CALLBACK(get_dup_compare, dup_compare_callback_, dup_compare_fcn_type)
DB_GET_CALLBACK(get_feedback, feedback_callback_, db_feedback_fcn_type)
DB_GET_CALLBACK(get_h_compare, h_compare_callback_, h_compare_fcn_type)
DB_GET_CALLBACK(get_h_hash, h_hash_callback_, h_hash_fcn_type)

int
Db::set_bt_compress(bt_compress_fcn_type compress,
    bt_decompress_fcn_type decompress)
{
	DB *db = get_DB();

	if (db == NULL)
		return (refuse("Db::set_bt_compress"));
	bt_compress_callback_ = compress;
	bt_decompress_callback_ = decompress;
	int ret = db->set_bt_compress(db,
	    compress == NULL ? NULL : cxx_bt_compress,
	    decompress == NULL ? NULL : cxx_bt_decompress);
	rethrow_pending();
	return (ret);
}

int
Db::get_bt_compress(bt_compress_fcn_type *compressp,
    bt_decompress_fcn_type *decompressp)
{
	if (compressp != NULL)
		*compressp = bt_compress_callback_;
	if (decompressp != NULL)
		*decompressp = bt_decompress_callback_;
	return (0);
}

int
Db::set_partition(uint32_t parts, Dbt *keys, db_partition_fcn_type fn)
{
	DB *db = get_DB();

	if (db == NULL)
		return (refuse("Db::set_partition"));
	db_partition_callback_ = fn;
	int ret = db->set_partition(db, parts, static_cast<DBT *>(keys),
	    fn == NULL ? NULL : cxx_db_partition);
	rethrow_pending();
	return (ret);
}

int
Db::get_partition_callback(uint32_t *partsp, db_partition_fcn_type *fnp)
{
	DB *db = get_DB();

	if (fnp != NULL)
		*fnp = db_partition_callback_;
	if (partsp != NULL && db != NULL)
		(void)db->get_partition_callback(db, partsp, NULL);
	return (0);
}

/* The secondary keeps the callback: the C layer calls it with that handle. */
int
Db::associate(DbTxn *txn, Db *secondary, associate_fcn_type callback,
    uint32_t flags)
{
	DB *db = get_DB();

	if (db == NULL)
		return (refuse("Db::associate"));
	if (secondary != NULL)
		secondary->associate_callback_ = callback;
	int ret = db->associate(db, unwrap(txn), unwrap(secondary),
	    callback == NULL ? NULL : cxx_associate, flags);
	rethrow_pending();
	return (ret);
}

int
Db::associate_foreign(Db *secondary, associate_foreign_fcn_type callback,
    uint32_t flags)
{
	DB *db = get_DB();

	if (db == NULL)
		return (refuse("Db::associate_foreign"));
	if (secondary != NULL)
		secondary->associate_foreign_callback_ = callback;
	int ret = db->associate_foreign(db, unwrap(secondary),
	    callback == NULL ? NULL : cxx_associate_foreign, flags);
	rethrow_pending();
	return (ret);
}

/* -------------------------------------------------------------------------
 * Intercepts.  Each runs the stored callback of the handle's object; an
 * exception is kept for the wrapper that called the C layer, and the C
 * code gets an error where its callback can return one.  The comparison,
 * hash, prefix and partition callbacks have no error result: they answer
 * with a neutral value (equal, 0, the whole key, partition 0), the C
 * operation runs to its end and releases what it holds, and the wrapper
 * then rethrows.
 */
#define	DB_INTERCEPT(call, failed)					\
	try {								\
		Db *cxxdb = db == NULL ? NULL : get_Db(db);		\
		if (cxxdb != NULL && cxxdb->call##_callback_ != NULL)	\
			return (cxxdb->call##_callback_ INTERCEPT_ARGS);\
	} catch (...) {							\
		save_pending();						\
	}								\
	return (failed)

int
Db::_append_recno_intercept(DB *db, DBT *data, db_recno_t recno)
{
#define	INTERCEPT_ARGS	(cxxdb, Dbt::get_Dbt(data), recno)
	DB_INTERCEPT(append_recno, EINVAL);
#undef	INTERCEPT_ARGS
}

int
Db::_associate_intercept(DB *db, const DBT *key, const DBT *data,
    DBT *retval)
{
#define	INTERCEPT_ARGS	(cxxdb, Dbt::get_const_Dbt(key),		\
	    Dbt::get_const_Dbt(data), Dbt::get_Dbt(retval))
	DB_INTERCEPT(associate, EINVAL);
#undef	INTERCEPT_ARGS
}

int
Db::_associate_foreign_intercept(DB *db, const DBT *key, DBT *data,
    const DBT *fkey, int *changed)
{
#define	INTERCEPT_ARGS	(cxxdb, Dbt::get_const_Dbt(key),		\
	    Dbt::get_Dbt(data), Dbt::get_const_Dbt(fkey), changed)
	DB_INTERCEPT(associate_foreign, EINVAL);
#undef	INTERCEPT_ARGS
}

int
Db::_bt_compare_intercept(DB *db, const DBT *a, const DBT *b)
{
#define	INTERCEPT_ARGS	(cxxdb, Dbt::get_const_Dbt(a), Dbt::get_const_Dbt(b))
	DB_INTERCEPT(bt_compare, 0);
#undef	INTERCEPT_ARGS
}

int
Db::_bt_compress_intercept(DB *db, const DBT *prevkey, const DBT *prevdata,
    const DBT *key, const DBT *data, DBT *dest)
{
#define	INTERCEPT_ARGS	(cxxdb, Dbt::get_const_Dbt(prevkey),		\
	    Dbt::get_const_Dbt(prevdata), Dbt::get_const_Dbt(key),	\
	    Dbt::get_const_Dbt(data), Dbt::get_Dbt(dest))
	DB_INTERCEPT(bt_compress, EINVAL);
#undef	INTERCEPT_ARGS
}

int
Db::_bt_decompress_intercept(DB *db, const DBT *prevkey, const DBT *prevdata,
    DBT *compressed, DBT *destkey, DBT *destdata)
{
#define	INTERCEPT_ARGS	(cxxdb, Dbt::get_const_Dbt(prevkey),		\
	    Dbt::get_const_Dbt(prevdata), Dbt::get_Dbt(compressed),	\
	    Dbt::get_Dbt(destkey), Dbt::get_Dbt(destdata))
	DB_INTERCEPT(bt_decompress, EINVAL);
#undef	INTERCEPT_ARGS
}

size_t
Db::_bt_prefix_intercept(DB *db, const DBT *a, const DBT *b)
{
#define	INTERCEPT_ARGS	(cxxdb, Dbt::get_const_Dbt(a), Dbt::get_const_Dbt(b))
	DB_INTERCEPT(bt_prefix, b == NULL ? 0 : (size_t)b->size);
#undef	INTERCEPT_ARGS
}

uint32_t
Db::_db_partition_intercept(DB *db, DBT *key)
{
#define	INTERCEPT_ARGS	(cxxdb, Dbt::get_Dbt(key))
	DB_INTERCEPT(db_partition, 0);
#undef	INTERCEPT_ARGS
}

int
Db::_dup_compare_intercept(DB *db, const DBT *a, const DBT *b)
{
#define	INTERCEPT_ARGS	(cxxdb, Dbt::get_const_Dbt(a), Dbt::get_const_Dbt(b))
	DB_INTERCEPT(dup_compare, 0);
#undef	INTERCEPT_ARGS
}

void
Db::_feedback_intercept(DB *db, int opcode, int pct)
{
	try {
		Db *cxxdb = db == NULL ? NULL : get_Db(db);
		if (cxxdb != NULL && cxxdb->feedback_callback_ != NULL)
			cxxdb->feedback_callback_(cxxdb, opcode, pct);
	} catch (...) {
		save_pending();
	}
}

int
Db::_h_compare_intercept(DB *db, const DBT *a, const DBT *b)
{
#define	INTERCEPT_ARGS	(cxxdb, Dbt::get_const_Dbt(a), Dbt::get_const_Dbt(b))
	DB_INTERCEPT(h_compare, 0);
#undef	INTERCEPT_ARGS
}

uint32_t
Db::_h_hash_intercept(DB *db, const void *bytes, uint32_t len)
{
#define	INTERCEPT_ARGS	(cxxdb, bytes, len)
	DB_INTERCEPT(h_hash, 0);
#undef	INTERCEPT_ARGS
}
