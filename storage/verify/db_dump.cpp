/*
 * verify/db_dump.cpp --
 *	DB->dump: an open database's pairs in the dump text format (a header
 *	of settings, one line per key and per data item, a footer), written
 *	through the caller's output callback; and the writer of a C FILE.
 *	The item lines are those of __db_dbt_print (verify/db_pr.cpp).
 */
#include "kdb_int.h"

#include <cstdio>

/* Writes text to a C FILE; a short write is EIO. */
int
__db_pr_callback(void *handle, const void *str_arg)
{
	const char *str;

	str = (const char *)str_arg;
	if (fprintf((FILE *)handle, "%s", str) != (int)strlen(str))
		return (EIO);
	return (0);
}

int
__db_dump_footer(void *handle, int (*callback)(void *, const void *))
{
	return (callback(handle, "DATA=END\n"));
}

/* A setting line: the name, "=", the value formatted, a newline. */
static int
__db_prheader_line(void *handle, int (*callback)(void *, const void *),
    const char *fmt, unsigned long value)
{
	char buf[64];

	(void)snprintf(buf, sizeof(buf), fmt, value);
	return (callback(handle, buf));
}

/*
 * __db_prheader --
 *	The dump header of an open handle.
 */
int
__db_prheader(DB *dbp, const char *subname, int pflag, int keyflag,
    void *handle, int (*callback)(void *, const void *))
{
	ENV *env;
	DBT dbt, *keys;
	uint32_t extentsize, ffactor, i, minkey, nelem, nparts, re_len;
	int re_pad, ret;

	env = dbp->env;
#define	PR(s) do {							\
	if ((ret = callback(handle, s)) != 0)				\
		return (ret);						\
} while (0)
#define	PRN(fmt, v) do {						\
	if ((ret = __db_prheader_line(handle, callback, fmt,		\
	    (unsigned long)(v))) != 0)					\
		return (ret);						\
} while (0)
	/* A setting read through its getter; a failure names the getter. */
#define	GET(getter, v) do {						\
	if ((ret = dbp->getter(dbp, &(v))) != 0) {			\
		__db_err(env, ret, "DB->" #getter);			\
		return (ret);						\
	}								\
} while (0)
	/* The pad byte of fixed-length records, unless 0 or a space. */
#define	PR_RE_PAD() do {						\
	GET(get_re_pad, re_pad);					\
	if (re_pad != 0 && re_pad != ' ')				\
		PRN("re_pad=%#lx\n", (unsigned)re_pad);			\
} while (0)
	PR("VERSION=3\n");
	PR(pflag ? "format=print\n" : "format=bytevalue\n");
	if (subname != NULL) {
		PR("database=");
		memset(&dbt, 0, sizeof(dbt));
		dbt.data = (void *)subname;
		dbt.size = (uint32_t)strlen(subname);
		if ((ret = __db_dbt_print(&dbt, 1, NULL, handle, callback,
		    0)) != 0)
			return (ret);
	}
	switch (dbp->type) {
	case DB_BTREE:
		PR("type=btree\n");
		if (F_ISSET(dbp, DB_AM_RECNUM))
			PR("recnum=1\n");
		GET(get_bt_minkey, minkey);
		if (minkey != 0 && minkey != 2)
			PRN("bt_minkey=%lu\n", minkey);
		break;
	case DB_RECNO:
		PR("type=recno\n");
		if (F_ISSET(dbp, DB_AM_RENUMBER))
			PR("renumber=1\n");
		if (F_ISSET(dbp, DB_AM_FIXEDLEN)) {
			GET(get_re_len, re_len);
			PRN("re_len=%lu\n", re_len);
			PR_RE_PAD();
		}
		break;
	case DB_HASH:
		PR("type=hash\n");
		GET(get_h_ffactor, ffactor);
		if (ffactor != 0)
			PRN("h_ffactor=%lu\n", ffactor);
		GET(get_h_nelem, nelem);
		if (nelem > 1)
			PRN("h_nelem=%lu\n", nelem);
		break;
	case DB_QUEUE:
		PR("type=queue\n");
		GET(get_re_len, re_len);
		PRN("re_len=%lu\n", re_len);
		PR_RE_PAD();
		GET(get_q_extentsize, extentsize);
		if (extentsize != 0)
			PRN("extentsize=%lu\n", extentsize);
		break;
	default:
		return (EINVAL);
	}
	if (F_ISSET(dbp, DB_AM_CHKSUM))
		PR("chksum=1\n");
	if (F_ISSET(dbp, DB_AM_DUP))
		PR("duplicates=1\n");
	if (F_ISSET(dbp, DB_AM_DUPSORT))
		PR("dupsort=1\n");
	if (dbp->type == DB_BTREE && dbp->bt_internal != NULL &&
	    ((BTREE *)dbp->bt_internal)->bt_compress != NULL)
		PR("compressed=1\n");
	if (!F_ISSET(dbp, DB_AM_PGDEF))
		PRN("db_pagesize=%lu\n", dbp->page_size);
	/* A range-partitioned handle: the count, then its boundary keys. */
	nparts = 0;
	keys = NULL;
	if (dbp->get_partition_keys != NULL &&
	    (ret = dbp->get_partition_keys(dbp, &nparts, &keys)) != 0)
		return (ret);
	if (nparts != 0) {
		PRN("nparts=%lu\n", nparts);
		for (i = 0; keys != NULL && i + 1 < nparts; ++i)
			if ((ret = __db_dbt_print(&keys[i], pflag, " ",
			    handle, callback, 0)) != 0)
				return (ret);
	}
	if (keyflag)
		PR("keys=1\n");
	PR("HEADER=END\n");
#undef PR
#undef PRN
#undef GET
#undef PR_RE_PAD
	return (0);
}

/* Grows a user-memory item to at least need bytes, in 1 KiB steps. */
static int
__db_dump_grow(ENV *env, DBT *dbt, uint32_t need)
{
	uint32_t n;
	int ret;

	n = (need + 1023) & ~1023U;
	if (n < need)
		return (ENOMEM);
	if ((ret = __os_realloc(env, n, &dbt->data)) != 0)
		return (ret);
	dbt->ulen = n;
	return (0);
}

static int
__db_dump_database(DB *dbp, const char *subname,
    int (*callback)(void *, const void *), void *handle, int pflag,
    int keyflag)
{
	DBC *dbc;
	DBT key, data;
	ENV *env;
	int is_recno, ret;

	env = dbp->env;
	if ((ret = __db_prheader(dbp, subname, pflag, keyflag, handle,
	    callback)) != 0)
		return (ret);
	is_recno = dbp->type == DB_RECNO || dbp->type == DB_QUEUE;
	if (!is_recno)
		keyflag = 1;
	if ((ret = dbp->cursor(dbp, NULL, &dbc, 0)) != 0)
		return (ret);
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.flags = data.flags = DB_DBT_USERMEM;
	if ((ret = __db_dump_grow(env, &key, 1024)) != 0 ||
	    (ret = __db_dump_grow(env, &data, 1048576)) != 0)
		goto err;
	for (;;) {
		ret = dbc->get(dbc, &key, &data, DB_NEXT);
		if (ret == DB_BUFFER_SMALL) {
			/* The cursor stays put: grow and ask again. */
			if ((key.size > key.ulen &&
			    (ret = __db_dump_grow(env, &key, key.size)) != 0) ||
			    (data.size > data.ulen &&
			    (ret = __db_dump_grow(env, &data, data.size)) != 0))
				break;
			continue;
		}
		if (ret != 0)
			break;
		if (keyflag && (ret = __db_dbt_print(&key, pflag, " ", handle,
		    callback, is_recno)) != 0)
			break;
		if ((ret = __db_dbt_print(&data, pflag, " ", handle, callback,
		    0)) != 0)
			break;
	}
	if (ret == DB_NOTFOUND)
		ret = __db_dump_footer(handle, callback);
err:	DB_TRET(dbc->close(dbc));
	__os_free(env, key.data);
	__os_free(env, data.data);
	return (ret);
}

/* DB->dump: only after the handle was opened. */
int
__db_dump_pp(DB *dbp, const char *subname,
    int (*callback)(void *, const void *), void *handle, int pflag,
    int keyflag)
{
	if (!F_ISSET(dbp, DB_AM_OPEN_CALLED))
		return (__env_open_order_error(dbp->env, "DB->dump", 0));
	return (__db_dump_database(dbp, subname, callback, handle, pflag,
	    keyflag));
}
