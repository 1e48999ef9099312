/*
 * btree/bt_method.cpp --
 *	The B-tree part of a handle (BTREE): its creation with the defaults
 *	when the handle is created, the sixteen B-tree and recno settings of
 *	the handle's operation table, the B-tree and recno steps of
 *	DB->set_flags (duplicates, record numbers and compression exclude
 *	each other), the copy of the settings to another handle, and the
 *	part's release at close.
 *
 *	Every refused call leaves the part and the handle flags as they
 *	were, except that the access-method consistency set may already
 *	have narrowed when a later check of the same call fails.
 */
#include "kdb_int.h"

#define	BT_PUBLIC_FLAGS	(DB_DUP | DB_DUPSORT | DB_RECNUM | DB_REVSPLITOFF)
#define	RAM_PUBLIC_FLAGS (DB_RENUMBER | DB_SNAPSHOT)

static BTREE *
__bam_part(DB *dbp)
{
	return ((BTREE *)dbp->bt_internal);
}

/* A setting that may only be changed before the handle's open. */
static int
__bam_before_open(DB *dbp, const char *name)
{
	return (F_ISSET(dbp, DB_AM_OPEN_CALLED) ?
	    __env_open_order_error(dbp->env, name, 1) : 0);
}

#define	BAM_SETTER_CHECKS(dbp, name, allowed) do {			\
	DB_RET(__bam_before_open(dbp, name));				\
	DB_RET(__db_am_consistency_check(dbp, allowed));		\
} while (0)

/* -------------------------------------------------------------------------
 * The sixteen settings.
 */

static int
__bam_get_bt_compare(DB *dbp, int (**funcp)(DB *, const DBT *, const DBT *))
{
	DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_BTREE));
	if (funcp != NULL)
		*funcp = __bam_part(dbp)->bt_compare;
	return (0);
}

static int
__bam_set_bt_compare(DB *dbp, int (*func)(DB *, const DBT *, const DBT *))
{
	BTREE *t;

	BAM_SETTER_CHECKS(dbp, "DB->set_bt_compare", AM_ALLOW_BTREE);
	t = __bam_part(dbp);
	t->bt_compare = func;
	/* The default prefix only fits the default comparison. */
	if (t->bt_prefix == __bam_prefix_default)
		t->bt_prefix = NULL;
	return (0);
}

static int
__bam_get_bt_compress(DB *dbp,
    int (**compressp)(DB *, const DBT *, const DBT *, const DBT *,
    const DBT *, DBT *),
    int (**decompressp)(DB *, const DBT *, const DBT *, DBT *, DBT *, DBT *))
{
	DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_BTREE));
	if (compressp != NULL)
		*compressp = __bam_part(dbp)->bt_compress;
	if (decompressp != NULL)
		*decompressp = __bam_part(dbp)->bt_decompress;
	return (0);
}

/*
 * Both functions null install the default pair encoding; with sorted
 * duplicates the handle's duplicate comparison orders the data items and
 * the raw tree orders runs by their first data items.
 */
static int
__bam_set_bt_compress(DB *dbp,
    int (*compress)(DB *, const DBT *, const DBT *, const DBT *,
    const DBT *, DBT *),
    int (*decompress)(DB *, const DBT *, const DBT *, DBT *, DBT *, DBT *))
{
	BTREE *t;
	ENV *env;

	env = dbp->env;
	BAM_SETTER_CHECKS(dbp, "DB->set_bt_compress", AM_ALLOW_BTREE);
	if (F_ISSET(dbp, DB_AM_RECNUM)) {
		__db_errx(env, "compression cannot be used with DB_RECNUM");
		return (EINVAL);
	}
	if (F_ISSET(dbp, DB_AM_DUP) && !F_ISSET(dbp, DB_AM_DUPSORT)) {
		__db_errx(env,
		    "compression cannot be used with DB_DUP without DB_DUPSORT");
		return (EINVAL);
	}
	if ((compress == NULL) != (decompress == NULL)) {
		__db_errx(env,
		    "to enable compression you need to supply both function arguments");
		return (EINVAL);
	}
	if (compress == NULL) {
		compress = __bam_prefix_compress;
		decompress = __bam_prefix_decompress;
	}
	t = __bam_part(dbp);
	t->bt_compress = compress;
	t->bt_decompress = decompress;
	F_SET(dbp, DB_AM_COMPRESS);
	if (F_ISSET(dbp, DB_AM_DUPSORT)) {
		t->bt_compress_dup = dbp->dup_compare;
		dbp->dup_compare = __bam_compressed_dup_compare;
	}
	return (0);
}

static int
__bam_get_bt_minkey(DB *dbp, uint32_t *minkeyp)
{
	DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_BTREE));
	*minkeyp = __bam_part(dbp)->bt_minkey;
	return (0);
}

static int
__bam_set_bt_minkey(DB *dbp, uint32_t minkey)
{
	BAM_SETTER_CHECKS(dbp, "DB->set_bt_minkey", AM_ALLOW_BTREE);
	if (minkey < 2) {
		__db_errx(dbp->env, "minimum bt_minkey value is 2");
		return (EINVAL);
	}
	__bam_part(dbp)->bt_minkey = minkey;
	return (0);
}

static int
__bam_get_bt_prefix(DB *dbp, size_t (**funcp)(DB *, const DBT *, const DBT *))
{
	DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_BTREE));
	if (funcp != NULL)
		*funcp = __bam_part(dbp)->bt_prefix;
	return (0);
}

static int
__bam_set_bt_prefix(DB *dbp, size_t (*func)(DB *, const DBT *, const DBT *))
{
	BAM_SETTER_CHECKS(dbp, "DB->set_bt_prefix", AM_ALLOW_BTREE);
	__bam_part(dbp)->bt_prefix = func;
	return (0);
}

static int
__ram_get_re_delim(DB *dbp, int *delimp)
{
	DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_RECNO));
	*delimp = __bam_part(dbp)->re_delim;
	return (0);
}

static int
__ram_set_re_delim(DB *dbp, int delim)
{
	BAM_SETTER_CHECKS(dbp, "DB->set_re_delim", AM_ALLOW_RECNO);
	__bam_part(dbp)->re_delim = delim;
	F_SET(dbp, DB_AM_DELIMITER);
	return (0);
}

/*
 * The record length and pad byte are shared with the queue access
 * method; until the queue has a part of its own in the handle, the
 * B-tree part holds them for both.
 */
static int
__ram_get_re_len(DB *dbp, uint32_t *lenp)
{
	DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_QUEUE | AM_ALLOW_RECNO));
	*lenp = __bam_part(dbp)->re_len;
	return (0);
}

static int
__ram_set_re_len(DB *dbp, uint32_t len)
{
	BAM_SETTER_CHECKS(dbp, "DB->set_re_len",
	    AM_ALLOW_QUEUE | AM_ALLOW_RECNO);
	__bam_part(dbp)->re_len = len;
	F_SET(dbp, DB_AM_FIXEDLEN);
	return (0);
}

static int
__ram_get_re_pad(DB *dbp, int *padp)
{
	DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_QUEUE | AM_ALLOW_RECNO));
	*padp = __bam_part(dbp)->re_pad;
	return (0);
}

static int
__ram_set_re_pad(DB *dbp, int pad)
{
	BAM_SETTER_CHECKS(dbp, "DB->set_re_pad",
	    AM_ALLOW_QUEUE | AM_ALLOW_RECNO);
	__bam_part(dbp)->re_pad = pad;
	F_SET(dbp, DB_AM_PAD);
	return (0);
}

static int
__ram_get_re_source(DB *dbp, const char **sourcep)
{
	DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_RECNO));
	*sourcep = __bam_part(dbp)->re_source;
	return (0);
}

static int
__ram_set_re_source(DB *dbp, const char *source)
{
	BTREE *t;
	char *copy;

	BAM_SETTER_CHECKS(dbp, "DB->set_re_source", AM_ALLOW_RECNO);
	DB_RET(__os_strdup(dbp->env, source, &copy));
	t = __bam_part(dbp);
	__os_free(dbp->env, t->re_source);
	t->re_source = copy;
	return (0);
}

/* -------------------------------------------------------------------------
 * Creation, copy, close.
 */

int
__bam_handle_init(DB *dbp)
{
	BTREE *t;

	DB_RET(__os_calloc(dbp->env, 1, sizeof(BTREE), &t));
	dbp->bt_internal = t;
	t->bt_minkey = BT_DEFAULT_MINKEY;
	t->bt_compare = __bam_compare_default;
	t->bt_prefix = __bam_prefix_default;
	t->re_pad = BT_DEFAULT_RE_PAD;
	t->re_delim = BT_DEFAULT_RE_DELIM;
	t->re_eof = 1;
	if (F_ISSET(dbp, DB_AM_COMPRESS))
		DB_RET(__bam_set_bt_compress(dbp, NULL, NULL));

	dbp->get_bt_compare = __bam_get_bt_compare;
	dbp->get_bt_compress = __bam_get_bt_compress;
	dbp->get_bt_minkey = __bam_get_bt_minkey;
	dbp->get_bt_prefix = __bam_get_bt_prefix;
	dbp->get_re_delim = __ram_get_re_delim;
	dbp->get_re_len = __ram_get_re_len;
	dbp->get_re_pad = __ram_get_re_pad;
	dbp->get_re_source = __ram_get_re_source;
	dbp->set_bt_compare = __bam_set_bt_compare;
	dbp->set_bt_compress = __bam_set_bt_compress;
	dbp->set_bt_minkey = __bam_set_bt_minkey;
	dbp->set_bt_prefix = __bam_set_bt_prefix;
	dbp->set_re_delim = __ram_set_re_delim;
	dbp->set_re_len = __ram_set_re_len;
	dbp->set_re_pad = __ram_set_re_pad;
	dbp->set_re_source = __ram_set_re_source;
	return (0);
}

int
__bam_handle_close(DB *dbp)
{
	BTREE *t;

	if ((t = __bam_part(dbp)) == NULL)
		return (0);
	if (t->re_file != NULL)
		(void)fclose(t->re_file);
	__os_free(dbp->env, t->re_source);
	__os_free(dbp->env, t->bt_opt_hint);
	__bam_opt_copies_free(dbp->env, t->bt_opt_copies);
	__os_free(dbp->env, t);
	dbp->bt_internal = NULL;
	return (0);
}

void
__bam_copy_settings(DB *src, DB *dst)
{
	BTREE *s, *d;

	s = __bam_part(src);
	d = __bam_part(dst);
	d->bt_compare = s->bt_compare;
	d->bt_minkey = s->bt_minkey;
	d->bt_prefix = s->bt_prefix;
	d->bt_compress = s->bt_compress;
	d->bt_decompress = s->bt_decompress;
	d->bt_compress_dup = s->bt_compress_dup;
}

/* -------------------------------------------------------------------------
 * The B-tree and recno steps of DB->set_flags.
 */

/* Move the bits of map present in *flagsp into *outflagsp. */
static void
__bam_map_bits(const uint32_t (*map)[2], size_t n, uint32_t *flagsp,
    uint32_t *outflagsp)
{
	size_t i;

	for (i = 0; i < n; i++)
		if (FLD_ISSET(*flagsp, map[i][0])) {
			*outflagsp |= map[i][1];
			FLD_CLR(*flagsp, map[i][0]);
		}
}

void
__bam_flags_map(DB *dbp, uint32_t *flagsp, uint32_t *outflagsp)
{
	static const uint32_t map[][2] = {
		{ DB_DUP, DB_AM_DUP },
		{ DB_DUPSORT, DB_AM_DUP | DB_AM_DUPSORT },
		{ DB_RECNUM, DB_AM_RECNUM },
		{ DB_REVSPLITOFF, DB_AM_REVSPLITOFF },
	};

	(void)dbp;
	__bam_map_bits(map, sizeof(map) / sizeof(map[0]), flagsp, outflagsp);
}

void
__ram_flags_map(DB *dbp, uint32_t *flagsp, uint32_t *outflagsp)
{
	static const uint32_t map[][2] = {
		{ DB_RENUMBER, DB_AM_RENUMBER },
		{ DB_SNAPSHOT, DB_AM_SNAPSHOT },
	};

	(void)dbp;
	__bam_map_bits(map, sizeof(map) / sizeof(map[0]), flagsp, outflagsp);
}

int
__bam_flags_set(DB *dbp, uint32_t *flagsp)
{
	BTREE *t;
	ENV *env;
	uint32_t flags;

	env = dbp->env;
	t = __bam_part(dbp);
	flags = *flagsp;
	if (FLD_ISSET(flags, BT_PUBLIC_FLAGS))
		DB_RET(__bam_before_open(dbp, "DB->set_flags"));
	if (FLD_ISSET(flags, DB_DUP | DB_DUPSORT))
		DB_RET(__db_am_consistency_check(dbp,
		    AM_ALLOW_BTREE | AM_ALLOW_HASH));
	if (FLD_ISSET(flags, DB_RECNUM | DB_REVSPLITOFF))
		DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_BTREE));
	if ((FLD_ISSET(flags, DB_DUP | DB_DUPSORT) &&
	    F_ISSET(dbp, DB_AM_RECNUM)) ||
	    (FLD_ISSET(flags, DB_RECNUM) && F_ISSET(dbp, DB_AM_DUP)) ||
	    (FLD_ISSET(flags, DB_RECNUM) &&
	    FLD_ISSET(flags, DB_DUP | DB_DUPSORT)))
		return (__db_flags_error(env, "DB->set_flags", 1));
	if (FLD_ISSET(flags, DB_RECNUM) && t->bt_compress != NULL) {
		__db_errx(env, "DB_RECNUM cannot be used with compression");
		return (EINVAL);
	}
	if (FLD_ISSET(flags, DB_DUP) && !FLD_ISSET(flags, DB_DUPSORT) &&
	    !F_ISSET(dbp, DB_AM_DUPSORT) && t->bt_compress != NULL) {
		__db_errx(env,
		    "DB_DUP cannot be used with compression without DB_DUPSORT");
		return (EINVAL);
	}
	if (FLD_ISSET(flags, DB_DUPSORT) && dbp->dup_compare == NULL) {
		if (t->bt_compress != NULL) {
			dbp->dup_compare = __bam_compressed_dup_compare;
			t->bt_compress_dup = __bam_compare_default;
		} else
			dbp->dup_compare = __bam_compare_default;
	}
	__bam_flags_map(dbp, flagsp, &dbp->flags);
	return (0);
}

int
__ram_flags_set(DB *dbp, uint32_t *flagsp)
{
	if (FLD_ISSET(*flagsp, RAM_PUBLIC_FLAGS)) {
		DB_RET(__bam_before_open(dbp, "DB->set_flags"));
		DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_RECNO));
	}
	__ram_flags_map(dbp, flagsp, &dbp->flags);
	return (0);
}
