/*
 * db/handle/db_method.cpp --
 *	Creating a database handle (db_create), its operation table and the
 *	configuration operations a handle takes before and after its open.
 *	Operations that read or write records, and the settings of the
 *	access methods, report that they need their access method until it
 *	is built.
 */
#include "kdb_int.h"
#include "db/handle/db_handle.h"

#include <stdarg.h>

/* The page sizes a handle accepts. */
#define	DB_MIN_PGSIZE	512
// Both limits are themselves accepted by __db_set_pagesize, which adds the power-of-two rule: 512,
// 1024 and so on up to 65536 pass.
#define	DB_MAX_PGSIZE	65536

/* Every operation of the table by name, for the messages. */
enum db_op_name {
	// The order here is the order of db_op_names, since each value is used as an index into that
	// table: OP_DEL is 4, and entry 4 is "DB->del". A new operation must go in at the same
	// position in both lists, or the messages from there on name the wrong operation.
	OP_ASSOCIATE, OP_ASSOCIATE_FOREIGN, OP_COMPACT, OP_CURSOR, OP_DEL,
	OP_EXISTS, OP_FD, OP_GET, OP_JOIN, OP_KEY_RANGE, OP_PGET, OP_PUT,
	OP_REMOVE, OP_RENAME, OP_SORT_MULTIPLE, OP_STAT, OP_STAT_PRINT,
	OP_SYNC, OP_TRUNCATE, OP_UPGRADE, OP_VERIFY, OP_DUMP,
	OP_GET_PARTITION_CALLBACK, OP_GET_PARTITION_DIRS,
	OP_GET_PARTITION_KEYS, OP_SET_PARTITION, OP_SET_PARTITION_DIRS,
	OP_GET_BT_COMPARE, OP_GET_BT_COMPRESS, OP_GET_BT_MINKEY,
	OP_GET_BT_PREFIX, OP_GET_RE_DELIM, OP_GET_RE_LEN, OP_GET_RE_PAD,
	OP_GET_RE_SOURCE, OP_SET_BT_COMPARE, OP_SET_BT_COMPRESS,
	OP_SET_BT_MINKEY, OP_SET_BT_PREFIX, OP_SET_RE_DELIM, OP_SET_RE_LEN,
	OP_SET_RE_PAD, OP_SET_RE_SOURCE, OP_GET_H_COMPARE, OP_GET_H_FFACTOR,
	OP_GET_H_HASH, OP_GET_H_NELEM, OP_SET_H_COMPARE, OP_SET_H_FFACTOR,
	OP_SET_H_HASH, OP_SET_H_NELEM, OP_GET_Q_EXTENTSIZE,
	OP_SET_Q_EXTENTSIZE
};

// Indexed by enum db_op_name. The second string completes the sentence "name needs ..." that
// __db_op_missing prints, so it must read as a noun phrase.
static const struct {
	const char *name;
	const char *needs;
} db_op_names[] = {
	{ "DB->associate", "the B-tree access method" },
	{ "DB->associate_foreign", "the B-tree access method" },
	{ "DB->compact", "the B-tree access method" },
	{ "DB->cursor", "the B-tree access method" },
	{ "DB->del", "the B-tree access method" },
	{ "DB->exists", "the B-tree access method" },
	{ "DB->fd", "the B-tree access method" },
	{ "DB->get", "the B-tree access method" },
	{ "DB->join", "the B-tree access method" },
	{ "DB->key_range", "the B-tree access method" },
	{ "DB->pget", "the B-tree access method" },
	{ "DB->put", "the B-tree access method" },
	{ "DB->remove", "the B-tree access method" },
	{ "DB->rename", "the B-tree access method" },
	{ "DB->sort_multiple", "the B-tree access method" },
	{ "DB->stat", "the B-tree access method" },
	{ "DB->stat_print", "the B-tree access method" },
	{ "DB->sync", "the B-tree access method" },
	{ "DB->truncate", "the B-tree access method" },
	{ "DB->upgrade", "the B-tree access method" },
	{ "DB->verify", "the B-tree access method" },
	{ "DB->dump", "the B-tree access method" },
	{ "DB->get_partition_callback", "partitioned databases" },
	{ "DB->get_partition_dirs", "partitioned databases" },
	{ "DB->get_partition_keys", "partitioned databases" },
	{ "DB->set_partition", "partitioned databases" },
	{ "DB->set_partition_dirs", "partitioned databases" },
	{ "DB->get_bt_compare", "the B-tree access method" },
	{ "DB->get_bt_compress", "the B-tree access method" },
	{ "DB->get_bt_minkey", "the B-tree access method" },
	{ "DB->get_bt_prefix", "the B-tree access method" },
	{ "DB->get_re_delim", "the B-tree access method" },
	{ "DB->get_re_len", "the B-tree access method" },
	{ "DB->get_re_pad", "the B-tree access method" },
	{ "DB->get_re_source", "the B-tree access method" },
	{ "DB->set_bt_compare", "the B-tree access method" },
	{ "DB->set_bt_compress", "the B-tree access method" },
	{ "DB->set_bt_minkey", "the B-tree access method" },
	{ "DB->set_bt_prefix", "the B-tree access method" },
	{ "DB->set_re_delim", "the B-tree access method" },
	{ "DB->set_re_len", "the B-tree access method" },
	{ "DB->set_re_pad", "the B-tree access method" },
	{ "DB->set_re_source", "the B-tree access method" },
	{ "DB->get_h_compare", "the hash access method" },
	{ "DB->get_h_ffactor", "the hash access method" },
	{ "DB->get_h_hash", "the hash access method" },
	{ "DB->get_h_nelem", "the hash access method" },
	{ "DB->set_h_compare", "the hash access method" },
	{ "DB->set_h_ffactor", "the hash access method" },
	{ "DB->set_h_hash", "the hash access method" },
	{ "DB->set_h_nelem", "the hash access method" },
	{ "DB->get_q_extentsize", "the queue access method" },
	{ "DB->set_q_extentsize", "the queue access method" },
};

/*
 * __db_op_missing --
 *	An operation whose access method or layer is not there yet: one
 *	template serves every slot's signature.
 */
template <int OP, typename... Args>
static int
__db_op_missing(DB *dbp, Args...)
{
	// OP is fixed when the slot is filled, and the argument types are deduced from the type of the
	// function pointer assigned to. Each use in __db_missing_init therefore becomes a function of
	// its own with exactly its slot's signature, and the arguments are ignored.
	__db_errx(dbp->env, "%s needs %s", db_op_names[OP].name,
	    db_op_names[OP].needs);
	return (EINVAL);
}

/* -------------------------------------------------------------------------
 * The checks of the configuration operations.
 */

static int
__db_open_order(const DB *dbp, const char *name, int after)
{
	// The two negations reduce the flag bit and after to 0 or 1, so that they can be compared.
	// With after 0, an unopened handle gives 1 == 1 and passes, while an opened one gives 0 == 1
	// and is refused; with after 1 the results are reversed.
	if (!F_ISSET(dbp, DB_AM_OPEN_CALLED) == !after)
		return (0);
	__db_errx(dbp->env, "%s: method not permitted %s handle's open method",
	    name, after ? "before" : "after");
	return (EINVAL);
}
// These macros hide a return: on a refusal the calling operation ends with the error. They belong
// ahead of the first change to the handle and can stand only in functions that return an int error
// code, which is why __db_get_multiple calls __db_open_order directly.
#define	DB_BEFORE_OPEN(dbp, name) DB_RET(__db_open_order(dbp, name, 0))
#define	DB_AFTER_OPEN(dbp, name)  DB_RET(__db_open_order(dbp, name, 1))

// Allocation functions, cache size and encryption belong to the whole environment. A handle may
// reach them only when ENV_DBLOCAL says that the environment is its own, the same bit that makes
// __db_close_frame close the environment along with the handle.
static int
__db_private_env(const DB *dbp, const char *name)
{
	if (F_ISSET(dbp->env, ENV_DBLOCAL))
		return (0);
	__db_errx(dbp->env,
	    "%s: method not permitted when environment specified", name);
	return (EINVAL);
}
#define	DB_PRIVATE_ENV(dbp, name) DB_RET(__db_private_env(dbp, name))

// am_allowed starts with all four access methods and is intersected with what each call permits,
// so it only ever shrinks here. For example, DB_DUP leaves B-tree and hash, DB_RECNUM after it
// leaves B-tree alone, and DB_INORDER, which needs a queue, then finds no common bit and fails. A
// failing call leaves the set as it was.
int
__db_am_consistency_check(DB *dbp, uint32_t allowed)
{
	if ((dbp->am_allowed & allowed) != 0) {
		dbp->am_allowed &= allowed;
		return (0);
	}
	__db_errx(dbp->env,
	    "call implies an access method which is inconsistent with previous calls");
	return (EINVAL);
}

/* -------------------------------------------------------------------------
 * Operations passed on to the environment.
 */

static int
__db_get_alloc(DB *dbp, void *(**mallocp)(size_t),
    void *(**reallocp)(void *, size_t), void (**freep)(void *))
{
	DB_PRIVATE_ENV(dbp, "DB->get_alloc");
	return (dbp->dbenv->get_alloc(dbp->dbenv, mallocp, reallocp, freep));
}

// Two conditions apply: the environment must be the handle's own, and the handle must not have
// been opened. The getter needs only the first.
static int
__db_set_alloc(DB *dbp, void *(*mallocf)(size_t),
    void *(*reallocf)(void *, size_t), void (*freef)(void *))
{
	DB_PRIVATE_ENV(dbp, "DB->set_alloc");
	DB_BEFORE_OPEN(dbp, "DB->set_alloc");
	return (dbp->dbenv->set_alloc(dbp->dbenv, mallocf, reallocf, freef));
}

static int
__db_get_cachesize(DB *dbp, uint32_t *gbytesp, uint32_t *bytesp, int *ncachep)
{
	DB_PRIVATE_ENV(dbp, "DB->get_cachesize");
	return (dbp->dbenv->get_cachesize(dbp->dbenv,
	    gbytesp, bytesp, ncachep));
}

static int
__db_set_cachesize(DB *dbp, uint32_t gbytes, uint32_t bytes, int ncache)
{
	DB_PRIVATE_ENV(dbp, "DB->set_cachesize");
	DB_BEFORE_OPEN(dbp, "DB->set_cachesize");
	return (dbp->dbenv->set_cachesize(dbp->dbenv, gbytes, bytes, ncache));
}

static int
__db_get_encrypt_flags(DB *dbp, uint32_t *flagsp)
{
	DB_PRIVATE_ENV(dbp, "DB->get_encrypt_flags");
	return (dbp->dbenv->get_encrypt_flags(dbp->dbenv, flagsp));
}

// Declared early because __db_set_encrypt and __db_set_dup_compare, both defined before it, turn
// on flags through it.
static int __db_set_flags(DB *dbp, uint32_t flags);

static int
__db_set_encrypt(DB *dbp, const char *passwd, uint32_t flags)
{
	DB_CIPHER *db_cipher;

	DB_PRIVATE_ENV(dbp, "DB->set_encrypt");
	DB_BEFORE_OPEN(dbp, "DB->set_encrypt");
	// The order matters: the environment takes the password first, because __db_set_flags refuses
	// DB_ENCRYPT while crypto_handle is null.
	DB_RET(dbp->dbenv->set_encrypt(dbp->dbenv, passwd, flags));
	db_cipher = dbp->env->crypto_handle;
	// A cipher still marked CIPHER_ALG_PENDING has no settled algorithm, so its init is left for
	// later; the handle is flagged as encrypted either way.
	if (db_cipher != NULL && !F_ISSET(db_cipher, CIPHER_ALG_PENDING))
		DB_RET(db_cipher->init(dbp->env, db_cipher));
	// Through the table in __db_map_flags this sets the checksum bit as well as the encryption
	// bit.
	return (__db_set_flags(dbp, DB_ENCRYPT));
}

// The error and message operations from here to __db_set_paniccall go straight to the DB_ENV, with
// no check for a private environment or for the open. In a shared environment, a callback, file or
// prefix set through one handle therefore applies to the environment and so to its other handles.
static void
__db_get_errcall(DB *dbp,
    void (**callp)(const DB_ENV *, const char *, const char *))
{
	dbp->dbenv->get_errcall(dbp->dbenv, callp);
}

static void
__db_set_errcall(DB *dbp,
    void (*call)(const DB_ENV *, const char *, const char *))
{
	dbp->dbenv->set_errcall(dbp->dbenv, call);
}

static void
__db_get_errfile(DB *dbp, FILE **filep)
{
	dbp->dbenv->get_errfile(dbp->dbenv, filep);
}

static void
__db_set_errfile(DB *dbp, FILE *file)
{
	dbp->dbenv->set_errfile(dbp->dbenv, file);
}

static void
__db_get_errpfx(DB *dbp, const char **pfxp)
{
	dbp->dbenv->get_errpfx(dbp->dbenv, pfxp);
}

static void
__db_set_errpfx(DB *dbp, const char *pfx)
{
	dbp->dbenv->set_errpfx(dbp->dbenv, pfx);
}

static void
__db_get_msgcall(DB *dbp, void (**callp)(const DB_ENV *, const char *))
{
	dbp->dbenv->get_msgcall(dbp->dbenv, callp);
}

static void
__db_set_msgcall(DB *dbp, void (*call)(const DB_ENV *, const char *))
{
	dbp->dbenv->set_msgcall(dbp->dbenv, call);
}

static void
__db_get_msgfile(DB *dbp, FILE **filep)
{
	dbp->dbenv->get_msgfile(dbp->dbenv, filep);
}

static void
__db_set_msgfile(DB *dbp, FILE *file)
{
	dbp->dbenv->set_msgfile(dbp->dbenv, file);
}

static int
__db_set_paniccall(DB *dbp, void (*call)(DB_ENV *, int))
{
	return (dbp->dbenv->set_paniccall(dbp->dbenv, call));
}

/*
 * __db_err_channels --
 *	An application message through the environment's error channels:
 *	the callback when there is one, and the error file (standard error
 *	when none is set) when there is no callback or a file is set.
 */
static void
__db_err_channels(DB *dbp, db_error_set_t set, int error, const char *fmt,
    va_list ap)
{
	DB_ENV *dbenv;
	va_list ap2;

	dbenv = dbp->dbenv;
	if (dbenv != NULL && dbenv->errcall != NULL) {
		// Formatting uses up a va_list, and the file branch below may need the same arguments
		// again. The callback is given a copy so that ap is still unread there.
		va_copy(ap2, ap);
		__db_err_to_callback(dbenv, set, error, fmt, ap2);
		va_end(ap2);
	}
	// With a callback and no file, only the callback hears the message; with both, both do; with
	// neither, or with no DB_ENV at all, it goes to the file writer.
	if (dbenv == NULL || dbenv->errfile != NULL || dbenv->errcall == NULL)
		__db_err_to_file(dbenv, set, error, fmt, ap);
}

static void
__db_err_pp(DB *dbp, int error, const char *fmt, ...)
{
	va_list ap;

	va_start(ap, fmt);
	__db_err_channels(dbp, DB_ERROR_SET, error, fmt, ap);
	va_end(ap);
}

static void
__db_errx_pp(DB *dbp, const char *fmt, ...)
{
	va_list ap;

	va_start(ap, fmt);
	__db_err_channels(dbp, DB_ERROR_NOT_SET, 0, fmt, ap);
	va_end(ap);
}

/* -------------------------------------------------------------------------
 * The handle's own settings.
 */

static int
__db_get_append_recno(DB *dbp, int (**funcp)(DB *, DBT *, db_recno_t))
{
	// The query passes the same access method check as the setter, so asking for the function also
	// narrows the handle to queue or recno.
	DB_RET(__db_am_consistency_check(dbp,
	    AM_ALLOW_QUEUE | AM_ALLOW_RECNO));
	// A null funcp is accepted: the call then does no more than the access method check.
	if (funcp != NULL)
		*funcp = dbp->append_recno;
	return (0);
}

static int
__db_set_append_recno(DB *dbp, int (*func)(DB *, DBT *, db_recno_t))
{
	DB_BEFORE_OPEN(dbp, "DB->set_append_recno");
	DB_RET(__db_am_consistency_check(dbp,
	    AM_ALLOW_QUEUE | AM_ALLOW_RECNO));
	dbp->append_recno = func;
	return (0);
}

static int
__db_get_byteswapped(DB *dbp, int *isswapped)
{
	// The swap bit is settled only by the open: __db_meta_setup clears it and sets it again from
	// the magic number of the file's metadata page.
	DB_AFTER_OPEN(dbp, "DB->get_byteswapped");
	*isswapped = F_ISSET(dbp, DB_AM_SWAP) ? 1 : 0;
	return (0);
}

static int
__db_get_create_dir(DB *dbp, const char **dirp)
{
	*dirp = dbp->data_dir;
	return (0);
}

static int
__db_set_create_dir(DB *dbp, const char *dir)
{
	DB_ENV *dbenv;
	int i;

	dbenv = dbp->dbenv;
	// The handle keeps the environment's own copy of the matching string, not the caller's
	// pointer, so dir need not outlive the call. The match is an exact strcmp: "data" and "data/"
	// are different directories here, and an empty list refuses every name.
	for (i = 0; i < dbenv->data_dir_count; i++)
		if (strcmp(dir, dbenv->data_dirs[i]) == 0) {
			dbp->data_dir = dbenv->data_dirs[i];
			return (0);
		}
	__db_errx(dbp->env, "Directory %s not in environment list.", dir);
	return (EINVAL);
}

static int
__db_get_dbname(DB *dbp, const char **fnamep, const char **dnamep)
{
	// Both names are handed out as the handle's own pointers, not as copies, so they must not be
	// used after the handle is closed. Either output pointer may be null.
	DB_AFTER_OPEN(dbp, "DB->get_dbname");
	if (fnamep != NULL)
		*fnamep = dbp->fname;
	if (dnamep != NULL)
		*dnamep = dbp->dname;
	return (0);
}

static int
__db_get_dup_compare(DB *dbp, int (**funcp)(DB *, const DBT *, const DBT *))
{
	DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_BTREE | AM_ALLOW_HASH));
	if (funcp != NULL)
		*funcp = dbp->dup_compare;
	return (0);
}

static int
__db_set_dup_compare(DB *dbp, int (*func)(DB *, const DBT *, const DBT *))
{
	DB_BEFORE_OPEN(dbp, "DB->set_dup_compare");
	DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_BTREE | AM_ALLOW_HASH));
	// A comparison function implies sorted duplicates, so setting one turns on both DB_AM_DUP and
	// DB_AM_DUPSORT. This runs before the function is stored: when the flags are refused, the old
	// comparison stays in place.
	DB_RET(__db_set_flags(dbp, DB_DUPSORT));
	/* A compressed tree orders its runs by their first items. */
	if (F_ISSET(dbp, DB_AM_COMPRESS) && dbp->bt_internal != NULL &&
	    ((BTREE *)dbp->bt_internal)->bt_compress != NULL) {
		((BTREE *)dbp->bt_internal)->bt_compress_dup = func;
		// The caller's function has gone to bt_compress_dup, and the handle's general comparison
		// slot gets the one that understands compressed runs. Storing func here directly would
		// hand it items in their compressed form.
		dbp->dup_compare = __bam_compressed_dup_compare;
		return (0);
	}
	dbp->dup_compare = func;
	return (0);
}

static DB_ENV *
__db_get_env(DB *dbp)
{
	return (dbp->dbenv);
}

static int
__db_get_feedback(DB *dbp, void (**funcp)(DB *, int, int))
{
	if (funcp != NULL)
		*funcp = dbp->feedback;
	return (0);
}

static int
__db_set_feedback(DB *dbp, void (*func)(DB *, int, int))
{
	// There is no check of the open here: the callback may be set or replaced at any time, and a
	// null func removes it.
	dbp->feedback = func;
	return (0);
}

/*
 * __db_map_flags --
 *	Move the public set_flags bits of *flagsp that this layer and the
 *	access methods know into handle bits, clearing them from *flagsp.
 *	The B-tree, recno and queue bits narrow the access methods.
 */
static int
__db_map_flags(DB *dbp, uint32_t *flagsp, uint32_t *outflagsp)
{
	// pub is the public flag, am the handle bits it stands for, and allowed the access methods it
	// is valid for. An allowed of 0 means that the flag suits every access method and narrows
	// nothing.
	static const struct {
		uint32_t pub, am, allowed;
	} map[] = {
		{ DB_CHKSUM, DB_AM_CHKSUM, 0 },
		{ DB_ENCRYPT, DB_AM_ENCRYPT | DB_AM_CHKSUM, 0 },
		{ DB_NOT_DURABLE, DB_AM_NOT_DURABLE, 0 },
		{ DB_DUP, DB_AM_DUP, AM_ALLOW_BTREE | AM_ALLOW_HASH },
		{ DB_DUPSORT, DB_AM_DUP | DB_AM_DUPSORT,
		    AM_ALLOW_BTREE | AM_ALLOW_HASH },
		{ DB_RECNUM, DB_AM_RECNUM, AM_ALLOW_BTREE },
		{ DB_REVSPLITOFF, DB_AM_REVSPLITOFF, AM_ALLOW_BTREE },
		{ DB_RENUMBER, DB_AM_RENUMBER, AM_ALLOW_RECNO },
		{ DB_SNAPSHOT, DB_AM_SNAPSHOT, AM_ALLOW_RECNO },
		{ DB_INORDER, DB_AM_INORDER, AM_ALLOW_QUEUE },
	};
	size_t i;

	for (i = 0; i < sizeof(map) / sizeof(map[0]); i++) {
		if (!FLD_ISSET(*flagsp, map[i].pub))
			continue;
		// A null dbp asks for the translation alone, with no handle to narrow. __db_get_flags
		// relies on this, since reporting the flags must not change am_allowed.
		if (dbp != NULL && map[i].allowed != 0)
			DB_RET(__db_am_consistency_check(dbp, map[i].allowed));
		*outflagsp |= map[i].am;
		// Clearing each flag that is recognised lets the caller find the illegal ones: whatever is
		// left in *flagsp belongs to no entry of the table.
		FLD_CLR(*flagsp, map[i].pub);
	}
	return (0);
}

static int
__db_set_flags(DB *dbp, uint32_t flags)
{
	ENV *env;
	uint32_t am;

	env = dbp->env;
	// The bit alone cannot encrypt anything: the environment must already have its cipher. A
	// handle with a private environment gets one through __db_set_encrypt, which calls here last.
	if (FLD_ISSET(flags, DB_ENCRYPT) && env->crypto_handle == NULL) {
		__db_errx(env,
		    "Database environment not configured for encryption");
		return (EINVAL);
	}
	// The transaction subsystem can be missed only once the environment is open. Before that a
	// null tx_handle proves nothing, and the flag is accepted.
	if (FLD_ISSET(flags, DB_NOT_DURABLE) && ENV_OPENED(env) &&
	    env->tx_handle == NULL) {
		__db_errx(env,
		    "%s interface requires an environment configured for the %s subsystem",
		    "DB_NOT_DURABLE", "transaction");
		return (EINVAL);
	}
	// The B-tree and recno layers see the flag word first and get its address, so that they can
	// take out what they handle themselves. Only what they leave reaches the table in
	// __db_map_flags.
	DB_RET(__bam_flags_set(dbp, &flags));
	DB_RET(__ram_flags_set(dbp, &flags));
	am = 0;
	DB_RET(__db_map_flags(dbp, &flags, &am));
	// Anything still set was claimed by no layer. The handle bits have been collected in am and
	// not yet stored, so an illegal flag keeps the legal ones given with it out of dbp->flags at
	// this step.
	if (flags != 0) {
		__db_errx(env, "illegal flag %sspecified to %s", "",
		    "DB->set_flags");
		return (EINVAL);
	}
	// Bits are added and none are cleared: repeated calls accumulate, and a flag once set cannot
	// be taken back through this operation.
	dbp->flags |= am;
	return (0);
}

// Works backwards through the table of __db_map_flags: each public flag is translated alone, and
// is reported when all of its handle bits are set. A handle given only DB_DUPSORT thus reports
// DB_DUP too, and one given only DB_ENCRYPT reports DB_CHKSUM too.
static int
__db_get_flags(DB *dbp, uint32_t *flagsp)
{
	static const uint32_t order[] = {
		DB_CHKSUM, DB_DUP, DB_DUPSORT, DB_ENCRYPT, DB_INORDER,
		DB_RECNUM, DB_RENUMBER, DB_REVSPLITOFF, DB_SNAPSHOT,
		DB_NOT_DURABLE
	};
	uint32_t am, f, out;
	size_t i;

	out = 0;
	for (i = 0; i < sizeof(order) / sizeof(order[0]); i++) {
		f = order[i];
		am = 0;
		(void)__db_map_flags(NULL, &f, &am);
		// Every flag in order must have an entry in the table of __db_map_flags; one without an
		// entry would come back unconsumed.
		DB_ASSERT(dbp->env, f == 0);
		if (am != 0 && (dbp->flags & am) == am)
			out |= order[i];
	}
	*flagsp = out;
	return (0);
}

static int
__db_get_lorder(DB *dbp, int *lorderp)
{
	int swapped;

	swapped = F_ISSET(dbp, DB_AM_SWAP) ? 1 : 0;
	// The answer is the byte order of the database, not of the host: 1234 is little-endian and
	// 4321 big-endian. On a little-endian host a swapped database gives 4321.
	if (__db_isbigendian())
		*lorderp = swapped ? 1234 : 4321;
	else
		*lorderp = swapped ? 4321 : 1234;
	return (0);
}

static int
__db_set_lorder(DB *dbp, int lorder)
{
	int ret;

	DB_BEFORE_OPEN(dbp, "DB->set_lorder");
	// DB_BYTEORDER_SWAP is an answer and not an error: the order is valid but differs from the
	// host's. On a little-endian host, 1234 clears the swap bit and 4321 sets it. Other results
	// are passed back with the handle unchanged.
	switch (ret = __db_check_byteorder(dbp->env, lorder)) {
	case 0:
		F_CLR(dbp, DB_AM_SWAP);
		return (0);
	case DB_BYTEORDER_SWAP:
		F_SET(dbp, DB_AM_SWAP);
		return (0);
	default:
		return (ret);
	}
}

static DB_MPOOLFILE *
__db_get_mpf(DB *dbp)
{
	return (dbp->cache_file);
}

/*
 * __db_get_multiple --
 *	Whether the handle is the master database of a file of several
 *	databases.  Before open the misuse is reported and the answer is
 *	"no": an error code would read as "yes".
 */
static int
__db_get_multiple(DB *dbp)
{
	if (__db_open_order(dbp, "DB->get_multiple", 1) != 0)
		return (0);
	// A master is a B-tree marked as holding subdatabases whose metadata page is page 0. A
	// subdatabase handle in the same file has its metadata on another page and so gets 0.
	return (dbp->type == DB_BTREE && F_ISSET(dbp, DB_AM_SUBDB) &&
	    dbp->meta_pgno == 0 ? 1 : 0);
}

static int
__db_get_open_flags(DB *dbp, uint32_t *flagsp)
{
	DB_AFTER_OPEN(dbp, "DB->get_open_flags");
	*flagsp = dbp->open_flags;
	return (0);
}

static int
__db_get_pagesize(DB *dbp, uint32_t *pagesizep)
{
	*pagesizep = dbp->page_size;
	return (0);
}

static int
__db_set_pagesize(DB *dbp, uint32_t pagesize)
{
	DB_BEFORE_OPEN(dbp, "DB->set_pagesize");
	// This test also keeps 0 away from the power-of-two test below, which 0 would pass.
	if (pagesize < DB_MIN_PGSIZE) {
		__db_errx(dbp->env, "page sizes may not be smaller than %lu",
		    (unsigned long)DB_MIN_PGSIZE);
		return (EINVAL);
	}
	if (pagesize > DB_MAX_PGSIZE) {
		__db_errx(dbp->env, "page sizes may not be larger than %lu",
		    (unsigned long)DB_MAX_PGSIZE);
		return (EINVAL);
	}
	// A power of two has a single bit set, and subtracting 1 clears it and sets those below: 4096
	// & 4095 is 0. For 5000, 5000 & 4999 is 4992, so it is refused.
	if ((pagesize & (pagesize - 1)) != 0) {
		__db_errx(dbp->env, "page sizes must be a power-of-2");
		return (EINVAL);
	}
	dbp->page_size = pagesize;
	return (0);
}

static int
__db_get_priority(DB *dbp, DB_CACHE_PRIORITY *priorityp)
{
	*priorityp = dbp->priority;
	return (0);
}

static int
__db_set_priority(DB *dbp, DB_CACHE_PRIORITY priority)
{
	// Changes only the handle's own value, at any time. Code that reads it when it puts a page
	// back, as __db_init_new_subdb does, uses the new priority from then on.
	dbp->priority = priority;
	return (0);
}

static int
__db_get_transactional(DB *dbp)
{
	return (F_ISSET(dbp, DB_AM_TXN) ? 1 : 0);
}

static int
__db_get_type(DB *dbp, DBTYPE *typep)
{
	DB_AFTER_OPEN(dbp, "DB->get_type");
	*typep = dbp->type;
	return (0);
}

// The common body of both closes. It has no early return: each failure is recorded in ret and the
// work goes on, because the caller must not use the handle again whatever the result.
static int
__db_close_frame(DB *dbp, uint32_t flags, int gated)
{
	DB_ENV *dbenv;
	DB_THREAD_INFO *ip;
	ENV *env;
	int gate, local, ret, t_ret;

	// Everything needed after the handle is gone is read now, including whether the environment is
	// private: dbp must not be touched once __db_handle_close has run.
	env = dbp->env;
	dbenv = dbp->dbenv;
	local = F_ISSET(env, ENV_DBLOCAL) ? 1 : 0;
	ret = 0;
	if (flags != 0 && flags != DB_HANDLE_NOSYNC) {
		__db_errx(env, "illegal flag %sspecified to %s", "",
		    "DB->close");
		// A bad flag is reported but does not stop the close; the handle is closed as if no flag
		// had been given, and the caller gets EINVAL.
		ret = EINVAL;
		flags = 0;
	}
	/*
	 * The close writes pages back and takes their latches: where the
	 * environment tracks its threads, this one is marked inside the
	 * library meanwhile, as for any call.  Unlike a call's entry, a
	 * panicked environment does not refuse it: the handle still goes.
	 */
	DB_TRET(__env_thread_enter(env, &ip));
	/*
	 * The handle gate of a replicated environment: a close that begins
	 * before a client's roll-back or internal initialisation holds the
	 * application out is counted, and the lockout waits for it.  One
	 * that finds the lockout in force reports the refusal, and the
	 * handle goes all the same.
	 */
	gate = 0;
	// gate is set only when the entry succeeded, so the leave below is made exactly for the closes
	// that were counted. An unmatched leave would upset the count that a lockout waits on.
	if (gated && env != NULL && __rep_is_replicated(env)) {
		if ((t_ret = __rep_api_enter_db(dbp, 0, 0, 0)) == 0)
			gate = 1;
		else
			DB_TRET(t_ret);
	}
	DB_TRET(__db_handle_close(dbp, NULL, flags));
	if (gate)
		DB_TRET(__rep_api_leave(env));
	// The thread's mark lives in the environment, so it is removed before a private environment is
	// closed below.
	ENV_LEAVE(env, ip);
	if (local)
		DB_TRET(__env_handle_close(dbenv, 0));
	return (ret);
}

static int
__db_close_pp(DB *dbp, uint32_t flags)
{
	return (__db_close_frame(dbp, flags, 1));
}

// The same close with the replication gate neither entered nor left; the flag check, the thread
// entry and the closing of a private environment still apply.
int
__db_close_ungated(DB *dbp, uint32_t flags)
{
	return (__db_close_frame(dbp, flags, 0));
}

/* -------------------------------------------------------------------------
 * Creation.
 */

/* Fill every slot first, so that no operation is ever a null pointer. */
void	__db_vrfy_init(DB *dbp);		/* verify/db_vrfy.cpp */

// Gives the slots of the access methods and record operations a function that reports what is
// missing and returns EINVAL. It must run before the other initialisers, since it overwrites
// whatever the slots hold.
static void
__db_missing_init(DB *dbp)
{
	dbp->associate = __db_op_missing<OP_ASSOCIATE>;
	dbp->associate_foreign = __db_op_missing<OP_ASSOCIATE_FOREIGN>;
	// The one slot here that gets a working function at once and not a placeholder.
	dbp->compact = __db_compact_pp;
	dbp->cursor = __db_op_missing<OP_CURSOR>;
	dbp->del = __db_op_missing<OP_DEL>;
	dbp->exists = __db_op_missing<OP_EXISTS>;
	dbp->fd = __db_op_missing<OP_FD>;
	dbp->get = __db_op_missing<OP_GET>;
	dbp->join = __db_op_missing<OP_JOIN>;
	dbp->key_range = __db_op_missing<OP_KEY_RANGE>;
	dbp->pget = __db_op_missing<OP_PGET>;
	dbp->put = __db_op_missing<OP_PUT>;
	dbp->remove = __db_op_missing<OP_REMOVE>;
	dbp->rename = __db_op_missing<OP_RENAME>;
	dbp->sort_multiple = __db_op_missing<OP_SORT_MULTIPLE>;
	dbp->stat = __db_op_missing<OP_STAT>;
	dbp->stat_print = __db_op_missing<OP_STAT_PRINT>;
	dbp->sync = __db_op_missing<OP_SYNC>;
	dbp->truncate = __db_op_missing<OP_TRUNCATE>;
	dbp->upgrade = __db_op_missing<OP_UPGRADE>;
	dbp->verify = __db_op_missing<OP_VERIFY>;
	dbp->dump = __db_op_missing<OP_DUMP>;
	dbp->get_partition_callback =
	    __db_op_missing<OP_GET_PARTITION_CALLBACK>;
	dbp->get_partition_dirs = __db_op_missing<OP_GET_PARTITION_DIRS>;
	dbp->get_partition_keys = __db_op_missing<OP_GET_PARTITION_KEYS>;
	dbp->set_partition = __db_op_missing<OP_SET_PARTITION>;
	dbp->set_partition_dirs = __db_op_missing<OP_SET_PARTITION_DIRS>;
	dbp->get_bt_compare = __db_op_missing<OP_GET_BT_COMPARE>;
	dbp->get_bt_compress = __db_op_missing<OP_GET_BT_COMPRESS>;
	dbp->get_bt_minkey = __db_op_missing<OP_GET_BT_MINKEY>;
	dbp->get_bt_prefix = __db_op_missing<OP_GET_BT_PREFIX>;
	dbp->get_re_delim = __db_op_missing<OP_GET_RE_DELIM>;
	dbp->get_re_len = __db_op_missing<OP_GET_RE_LEN>;
	dbp->get_re_pad = __db_op_missing<OP_GET_RE_PAD>;
	dbp->get_re_source = __db_op_missing<OP_GET_RE_SOURCE>;
	dbp->set_bt_compare = __db_op_missing<OP_SET_BT_COMPARE>;
	dbp->set_bt_compress = __db_op_missing<OP_SET_BT_COMPRESS>;
	dbp->set_bt_minkey = __db_op_missing<OP_SET_BT_MINKEY>;
	dbp->set_bt_prefix = __db_op_missing<OP_SET_BT_PREFIX>;
	dbp->set_re_delim = __db_op_missing<OP_SET_RE_DELIM>;
	dbp->set_re_len = __db_op_missing<OP_SET_RE_LEN>;
	dbp->set_re_pad = __db_op_missing<OP_SET_RE_PAD>;
	dbp->set_re_source = __db_op_missing<OP_SET_RE_SOURCE>;
	dbp->get_h_compare = __db_op_missing<OP_GET_H_COMPARE>;
	dbp->get_h_ffactor = __db_op_missing<OP_GET_H_FFACTOR>;
	dbp->get_h_hash = __db_op_missing<OP_GET_H_HASH>;
	dbp->get_h_nelem = __db_op_missing<OP_GET_H_NELEM>;
	dbp->set_h_compare = __db_op_missing<OP_SET_H_COMPARE>;
	dbp->set_h_ffactor = __db_op_missing<OP_SET_H_FFACTOR>;
	dbp->set_h_hash = __db_op_missing<OP_SET_H_HASH>;
	dbp->set_h_nelem = __db_op_missing<OP_SET_H_NELEM>;
	dbp->get_q_extentsize = __db_op_missing<OP_GET_Q_EXTENTSIZE>;
	dbp->set_q_extentsize = __db_op_missing<OP_SET_Q_EXTENTSIZE>;
}

int
__db_handle_init(DB *dbp, uint32_t flags)
{
	(void)flags;
	dbp->locker = NULL;
	LOCK_INIT(dbp->handle_lock);
	// Every access method is possible at first; flags and settings then narrow the set through
	// __db_am_consistency_check.
	dbp->am_allowed = AM_ALLOW_BTREE | AM_ALLOW_HASH |
	    AM_ALLOW_QUEUE | AM_ALLOW_RECNO;

	// The order of the steps decides which function a slot ends up with, as the last assignment
	// wins: placeholders first, then the interface and access method initialisers, then the
	// assignments below. Moving the placeholders down would undo the real operations.
	__db_missing_init(dbp);
	__db_iface_init(dbp);
	__db_vrfy_init(dbp);
	DB_RET(__bam_handle_init(dbp));
	DB_RET(__ham_handle_init(dbp));
	DB_RET(__qam_handle_init(dbp));
	// From here on the slots are set without regard to what the initialisers above put there, so
	// an access method that wants its own version of one of these must be given it after this
	// function.
	dbp->close = __db_close_pp;
	dbp->remove = __db_remove_pp;
	dbp->rename = __db_rename_pp;
	dbp->truncate = __db_truncate_pp;
	/* Partitioned databases (db/ops/partition.cpp). */
	dbp->set_partition = __part_set_partition;
	dbp->set_partition_dirs = __part_set_partition_dirs;
	dbp->get_partition_callback = __part_get_partition_callback;
	dbp->get_partition_keys = __part_get_partition_keys;
	dbp->get_partition_dirs = __part_get_partition_dirs;
	dbp->sort_multiple = __db_sort_multiple;
	dbp->join = __db_join_pp;
	dbp->stat = __db_stat_pp;
	dbp->stat_print = __db_stat_print_pp;
	dbp->upgrade = __db_upgrade_pp;
	dbp->err = __db_err_pp;
	dbp->errx = __db_errx_pp;
	dbp->get_alloc = __db_get_alloc;
	dbp->get_append_recno = __db_get_append_recno;
	dbp->get_byteswapped = __db_get_byteswapped;
	dbp->get_cachesize = __db_get_cachesize;
	dbp->get_create_dir = __db_get_create_dir;
	dbp->get_dbname = __db_get_dbname;
	dbp->get_dup_compare = __db_get_dup_compare;
	dbp->get_encrypt_flags = __db_get_encrypt_flags;
	dbp->get_env = __db_get_env;
	dbp->get_errcall = __db_get_errcall;
	dbp->get_errfile = __db_get_errfile;
	dbp->get_errpfx = __db_get_errpfx;
	dbp->get_feedback = __db_get_feedback;
	dbp->get_flags = __db_get_flags;
	dbp->get_lorder = __db_get_lorder;
	dbp->get_mpf = __db_get_mpf;
	dbp->get_msgcall = __db_get_msgcall;
	dbp->get_msgfile = __db_get_msgfile;
	dbp->get_multiple = __db_get_multiple;
	dbp->get_open_flags = __db_get_open_flags;
	dbp->get_pagesize = __db_get_pagesize;
	dbp->get_priority = __db_get_priority;
	dbp->get_transactional = __db_get_transactional;
	dbp->get_type = __db_get_type;
	dbp->open = __db_open_pp;
	dbp->set_alloc = __db_set_alloc;
	dbp->set_append_recno = __db_set_append_recno;
	dbp->set_cachesize = __db_set_cachesize;
	dbp->set_create_dir = __db_set_create_dir;
	dbp->set_dup_compare = __db_set_dup_compare;
	dbp->set_encrypt = __db_set_encrypt;
	dbp->set_errcall = __db_set_errcall;
	dbp->set_errfile = __db_set_errfile;
	dbp->set_errpfx = __db_set_errpfx;
	dbp->set_feedback = __db_set_feedback;
	dbp->set_flags = __db_set_flags;
	dbp->set_lorder = __db_set_lorder;
	dbp->set_msgcall = __db_set_msgcall;
	dbp->set_msgfile = __db_set_msgfile;
	dbp->set_pagesize = __db_set_pagesize;
	dbp->set_paniccall = __db_set_paniccall;
	dbp->set_priority = __db_set_priority;
	return (0);
}

// *dbpp is null from the start, so a call refused for its flags or by __env_enter leaves the
// caller no stale pointer.
int
db_create(DB **dbpp, DB_ENV *dbenv, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	*dbpp = NULL;
	env = dbenv == NULL ? NULL : dbenv->env;
	if (flags != 0) {
		__db_errx(env, "illegal flag %sspecified to %s", "",
		    "db_create");
		return (EINVAL);
	}
	// With no environment given there is none to enter, so the handle is created without the enter
	// and leave pair.
	if (env == NULL)
		return (__db_handle_create(dbpp, NULL, 0));
	DB_RET(__env_enter(env, &ip));
	// The result is held in ret and not returned at once, so that the environment is left again on
	// failure as well.
	ret = __db_handle_create(dbpp, env, 0);
	ENV_LEAVE(env, ip);
	return (ret);
}
