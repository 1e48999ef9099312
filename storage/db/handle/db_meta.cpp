/*
 * db/handle/db_meta.cpp --
 *	What a file's metadata page tells a handle: the access method (from
 *	the magic number), the file's byte order (a magic that reads right
 *	only when swapped), whether its pages carry checksums or are
 *	encrypted, and its unique id; and the checks a metadata page read
 *	from disk must pass before it is believed: its checksum, its
 *	encryption state and a page LSN that lies before the end of the log.
 *	Also the set-up of a subdatabase inside an open file.
 *
 *	The B-tree, hash and queue access methods add checks of their own
 *	fields (__db_am_meta_check below) and create the pages of a new
 *	subdatabase (__db_new_subdb_am); partitioned databases are described
 *	by the metadata flags (__db_meta_partition_setup).
 */
#include "kdb_int.h"

/* The magic of a file this engine built, in the host's byte order. */
int
__db_meta_known_magic(uint32_t magic)
{
	return (magic == DB_BTREEMAGIC || magic == DB_HASHMAGIC ||
	    magic == DB_QAMMAGIC || magic == DB_RENAMEMAGIC);
}

static int
__db_meta_rep_client(ENV *env)
{
	return (__rep_is_replicated(env));
}

/*
 * __db_am_meta_check --
 *	The access method's check of its own metadata fields.  Every method
 *	ends its check by taking the file's unique id from the page.  The
 *	B-tree checks its version and flags against the handle's
 *	(btree/bt_open.cpp); hash and queue check their versions and byte
 *	order (hash/hash_open.cpp, qam/qam_open.cpp).
 */
static int
__db_am_meta_check(ENV *env, DB *dbp, const char *name, DB_META_HDR *meta,
    uint32_t magic)
{
	uint32_t mflags;

	(void)env;
	if (magic == DB_BTREEMAGIC) {
		/*
		 * Recovery opens a file by name only to apply its records:
		 * the handle has no settings to check against the file's.
		 */
		if (!F_ISSET(dbp, DB_AM_RECOVER))
			return (__bam_meta_check(dbp, name,
			    (DB_BTREE_META *)meta));
		mflags = F_ISSET(dbp, DB_AM_SWAP) ?
		    DB_META_SWAP32(meta->flags) : meta->flags;
		dbp->type = FLD_ISSET(mflags, BTM_RECNO) ? DB_RECNO : DB_BTREE;
	}
	if (magic == DB_HASHMAGIC)
		return (__ham_meta_check(dbp, name, (HASH_METAPAGE *)meta));
	if (magic == DB_QAMMAGIC)
		return (__qam_meta_check(dbp, name, (QMETA *)meta));
	memcpy(dbp->fileid, meta->uid, DB_FILE_ID_SIZE);
	return (0);
}

/*
 * __db_meta_partition_setup --
 *	A partitioned database (metaflags DB_META_PART_RANGE or
 *	DB_META_PART_CALLBACK) gets a partition description of that kind
 *	and count, so that it opens without DB->set_partition.
 */
static int
__db_meta_partition_setup(ENV *env, DB *dbp, const char *name,
    DB_META_HDR *meta)
{
	(void)env;
	(void)name;
	return (__part_info_create_from_meta(dbp, meta->metaflags &
	    (DB_META_PART_RANGE | DB_META_PART_CALLBACK), meta->nparts));
}

/*
 * __db_new_subdb_am --
 *	Write the metadata and root pages of a new B-tree, recno or hash
 *	subdatabase: the access method's work.
 */
static int
__db_new_subdb_am(DB *mdbp, DB *dbp, const char *name, DB_THREAD_INFO *ip,
    DB_TXN *txn)
{
	if (dbp->type == DB_BTREE || dbp->type == DB_RECNO)
		return (__bam_create_subdb_pages(mdbp, dbp, ip, txn));
	if (dbp->type == DB_HASH)
		return (__ham_create_subdb(mdbp, dbp, ip, txn));
	__db_errx(dbp->env,
	    "%s: creating a %s subdatabase needs its access method",
	    name == NULL ? "unnamed" : name, __db_type_name(dbp->type));
	return (EINVAL);
}

/*
 * __db_check_meta_page --
 *	Check a metadata page read from disk.  With META_CHECK_VERIFY the
 *	checksum (when the page has one) is verified and an encrypted page
 *	decrypted in place; the page LSN must lie before the end of the log
 *	unless META_CHECK_NO_LSN.  dbp, when given, gets DB_AM_CHKSUM and
 *	DB_AM_ENCRYPT as the page says.  Returns 0, -1 for a checksum
 *	mismatch, or an error.
 */
int
__db_check_meta_page(ENV *env, DB *dbp, DB_META_HDR *meta, uint32_t flags)
{
	DB_LSN lsn;
	uint32_t magic, orig;
	uint8_t *chksum, stored[DB_HMAC_CHKSUM];
	int is_hmac, ret, swapped;

	ret = 0;
	swapped = 0;
	if (FLD_ISSET(meta->metaflags, DB_META_CHKSUM)) {
		if (dbp != NULL)
			F_SET(dbp, DB_AM_CHKSUM);
		is_hmac = meta->encrypt_alg != 0;
		chksum = (uint8_t *)meta + DB_META_CHKSUM_OFF;
		/*
		 * The verify zeroes the stored sum: keep it for the retry,
		 * and put it back, so that the caller's page stays as read.
		 */
		memcpy(stored, chksum, sizeof(stored));
		memcpy(&orig, chksum, sizeof(orig));
		if (FLD_ISSET(flags, META_CHECK_VERIFY)) {
retry:			ret = __db_checksum_verify(env, NULL,
			    env->crypto_handle, chksum, meta, DB_META_SIZE,
			    is_hmac);
			/*
			 * A plain sum of a file of the other byte order is
			 * stored swapped.
			 */
			if (ret == -1 && !is_hmac && !swapped) {
				orig = DB_META_SWAP32(orig);
				memcpy(chksum, &orig, sizeof(orig));
				swapped = 1;
				goto retry;
			}
			memcpy(chksum, stored, sizeof(stored));
			if (ret != 0)
				return (ret);
		}
	} else if (dbp != NULL)
		F_CLR(dbp, DB_AM_CHKSUM);

	if ((ret = __crypto_meta_check_flags(env,
	    dbp != NULL ? &dbp->flags : NULL, (uint8_t *)meta,
	    FLD_ISSET(flags, META_CHECK_VERIFY) ? 1 : 0)) != 0)
		return (ret);

	if (env->lg_handle == NULL || FLD_ISSET(flags, META_CHECK_NO_LSN))
		return (0);
	lsn = meta->lsn;
	magic = meta->magic;
	if (swapped) {
		lsn.file = DB_META_SWAP32(lsn.file);
		lsn.offset = DB_META_SWAP32(lsn.offset);
		magic = DB_META_SWAP32(magic);
	}
	if (!__db_meta_known_magic(magic)) {
		if (swapped)
			return (EINVAL);
		lsn.file = DB_META_SWAP32(lsn.file);
		lsn.offset = DB_META_SWAP32(lsn.offset);
		magic = DB_META_SWAP32(magic);
		if (!__db_meta_known_magic(magic))
			return (EINVAL);
	}
	if (__db_meta_rep_client(env) ||
	    (lsn.file == 0 && (lsn.offset == 0 || lsn.offset == 1)))
		return (0);
	return (__log_verify_page_lsn(env,
	    dbp != NULL ? dbp->fname : NULL, &lsn));
}

/*
 * __db_meta_setup --
 *	Learn the handle's access method, byte order, checksum and
 *	encryption state and unique id from the metadata page of name, and
 *	check the page (flags: META_CHECK_*).  A rename dummy marks the
 *	handle DB_AM_IN_RENAME and gives it the dummy's id; its type stays.
 *	The page is read in place: its stored checksum is kept as it was,
 *	an encrypted page is left decrypted.
 *
 *	ENOENT for a subdatabase metadata page allocated but never written.
 *	A page that is no metadata page of this engine, or of another type
 *	than the handle asks for, is reported as "unexpected file type or
 *	format" and fails with the check's error or EINVAL; a recovery
 *	handle gets ENOENT without a message instead.
 */
int
__db_meta_setup(ENV *env, DB *dbp, const char *name, DB_META_HDR *meta,
    uint32_t oflags, uint32_t flags)
{
	DB_LOG *dblp;
	uint32_t magic, mflags;
	int ret;

	ret = 0;
	F_CLR(dbp, DB_AM_SWAP | DB_AM_IN_RENAME);

	magic = meta->magic;
	if (magic == 0) {
		dblp = env->lg_handle;
		if (F_ISSET(dbp, DB_AM_SUBDB) && ((dblp != NULL &&
		    FLD_ISSET(dblp->flags, DBLOG_RECOVER) &&
		    FLD_ISSET(dblp->flags, DBLOG_FORCE_OPEN)) ||
		    meta->pgno != PGNO_BASE_MD))
			return (ENOENT);
		goto bad_format;
	}
	if (!__db_meta_known_magic(magic)) {
		magic = DB_META_SWAP32(magic);
		if (!__db_meta_known_magic(magic))
			goto bad_format;
		F_SET(dbp, DB_AM_SWAP);
	}

	/*
	 * A checksum mismatch (-1) is no error code a caller may see: the
	 * page is damaged, and the file is refused as not a database.
	 */
	if ((ret = __db_check_meta_page(env, dbp, meta, flags)) != 0) {
		if (ret == -1) {
			__db_errx(env,
			    "%s: metadata page checksum error", name);
			ret = EINVAL;
		}
		goto bad_format;
	}

	switch (magic) {
	case DB_RENAMEMAGIC:
		F_SET(dbp, DB_AM_IN_RENAME);
		memcpy(dbp->fileid, meta->uid, DB_FILE_ID_SIZE);
		break;
	case DB_QAMMAGIC:
		if (dbp->type != DB_QUEUE && dbp->type != DB_UNKNOWN)
			goto bad_format;
		dbp->type = DB_QUEUE;
		if (!FLD_ISSET(oflags, DB_TRUNCATE) &&
		    (ret = __db_am_meta_check(env, dbp, name, meta, magic)) != 0)
			return (ret);
		break;
	case DB_BTREEMAGIC:
		mflags = meta->flags;
		if (F_ISSET(dbp, DB_AM_SWAP))
			mflags = DB_META_SWAP32(mflags);
		/*
		 * Recovery reopens a hash subdatabase by its file name: page
		 * 0 is then the master's, which gives the page size and id.
		 */
		if (dbp->type == DB_HASH && F_ISSET(dbp, DB_AM_RECOVER) &&
		    FLD_ISSET(mflags, BTREE_META_SUBDB)) {
			F_SET(dbp, DB_AM_SUBDB);
			memcpy(dbp->fileid, meta->uid, DB_FILE_ID_SIZE);
			return (0);
		}
		if (dbp->type != DB_UNKNOWN &&
		    dbp->type != DB_RECNO && dbp->type != DB_BTREE)
			goto bad_format;
		/* The B-tree's check compares the file's type with the asked. */
		if (!FLD_ISSET(oflags, DB_TRUNCATE)) {
			if ((ret = __db_am_meta_check(env, dbp, name, meta,
			    magic)) != 0)
				return (ret);
		} else
			dbp->type = FLD_ISSET(mflags, BTM_RECNO) ?
			    DB_RECNO : DB_BTREE;
		break;
	case DB_HASHMAGIC:
		if (dbp->type != DB_UNKNOWN && dbp->type != DB_HASH)
			goto bad_format;
		dbp->type = DB_HASH;
		if (!FLD_ISSET(oflags, DB_TRUNCATE) &&
		    (ret = __db_am_meta_check(env, dbp, name, meta, magic)) != 0)
			return (ret);
		break;
	}

	if (FLD_ISSET(meta->metaflags,
	    DB_META_PART_RANGE | DB_META_PART_CALLBACK))
		return (__db_meta_partition_setup(env, dbp, name, meta));
	return (0);

bad_format:
	if (F_ISSET(dbp, DB_AM_RECOVER))
		ret = ENOENT;
	else
		__db_errx(env,
		    "__db_meta_setup: %s: unexpected file type or format", name);
	return (ret == 0 ? EINVAL : ret);
}

/*
 * __db_meta_bad_format --
 *	A file that is no database of this engine: ENOENT for a recovery
 *	handle, else reported and EINVAL.
 */
int
__db_meta_bad_format(DB *dbp, const char *name)
{
	if (F_ISSET(dbp, DB_AM_RECOVER))
		return (ENOENT);
	__db_errx(dbp->env,
	    "__db_meta_setup: %s: unexpected file type or format", name);
	return (EINVAL);
}

/*
 * __db_init_new_subdb --
 *	Set up the subdatabase dbp inside the file open as mdbp: write its
 *	pages when this open created it (DB_AM_CREATED), else read its
 *	metadata page (meta_pgno) through the master's buffer-pool file.  A
 *	metadata page never written counts as found: the access method's
 *	open reads it again.
 */
int
__db_init_new_subdb(DB *mdbp, DB *dbp, const char *name, DB_THREAD_INFO *ip,
    DB_TXN *txn)
{
	ENV *env;
	DB_META_HDR *meta;
	db_pgno_t pgno;
	int ret;

	env = dbp->env;
	if (F_ISSET(dbp, DB_AM_CREATED)) {
		switch (dbp->type) {
		case DB_BTREE:
		case DB_RECNO:
		case DB_HASH:
			return (__db_new_subdb_am(mdbp, dbp, name, ip, txn));
		case DB_QUEUE:
			return (EINVAL);
		default:
			__db_errx(env,
			    "Invalid subdatabase type %d specified",
			    (int)dbp->type);
			return (EINVAL);
		}
	}

	pgno = dbp->meta_pgno;
	if ((ret = __memp_page_get(mdbp->cache_file, &pgno, ip, txn, 0,
	    &meta)) != 0)
		return (ret);
	ret = __db_meta_setup(env, dbp, name, meta, 0, 0);
	DB_TRET(__memp_fput(mdbp->cache_file, ip, meta, dbp->priority));
	if (ret == ENOENT)
		ret = 0;
	return (ret);
}
