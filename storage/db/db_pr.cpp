/*
 * db/db_pr.cpp --
 *	Printers shared by the statistics and dump code: flag words by name,
 *	access-method names and the dump format of one key or data item.
 */
#include "kdb_int.h"

/*
 * __db_print_flags --
 *	Append the names of the table entries whose mask shares a bit with
 *	the flag word, separated by ", ", the first preceded by the prefix and
 *	the whole followed by the suffix.  Without a buffer the text is built
 *	here and printed as one line.
 */
void
__db_print_flags(ENV *env, DB_MSG_BUFFER *mbp, uint32_t flags, const FN *fn,
    const char *prefix, const char *suffix)
{
	DB_MSG_BUFFER mb;
	const FN *fnp;
	const char *sep;
	int found, standalone;

	if (fn == NULL)
		return;
	standalone = 0;
	if (mbp == NULL) {
		standalone = 1;
		mbp = &mb;
		DB_MSGBUF_INIT(mbp);
	}
	sep = prefix == NULL ? "" : prefix;
	for (found = 0, fnp = fn; fnp->mask != 0; ++fnp)
		if (fnp->mask & flags) {
			__db_msgbuf_append(env, mbp, "%s%s", sep, fnp->name);
			sep = ", ";
			found = 1;
		}
	if ((standalone || found) && suffix != NULL)
		__db_msgbuf_append(env, mbp, "%s", suffix);
	if (standalone) {
		if (mbp->start != NULL && mbp->end != mbp->start)
			__db_msgbuf_flush(env, mbp);
		else if (mbp->start != NULL)
			__os_free(env, mbp->start);
	}
}

const char *
__db_type_name(DBTYPE type)
{
	switch (type) {
	case DB_BTREE:
		return ("btree");
	case DB_HASH:
		return ("hash");
	case DB_RECNO:
		return ("recno");
	case DB_QUEUE:
		return ("queue");
	default:
		break;
	}
	return ("UNKNOWN TYPE");
}

/*
 * __db_dbt_print --
 *	Write one item in the dump format through the callback: the prefix,
 *	then the bytes (hex pairs, or printable bytes with backslash escapes),
 *	then a newline.  A record-number item prints its number.
 */
int
__db_dbt_print(DBT *dbtp, int checkprint, const char *prefix, void *handle,
    int (*callback)(void *, const void *), int is_recno)
{
	static const char hex[] = "0123456789abcdef";
	db_recno_t recno;
	uint32_t len;
	uint8_t *p;
	char buf[100], hbuf[100];
	int ret;

	if (prefix != NULL && (ret = callback(handle, prefix)) != 0)
		return (ret);
	if (is_recno) {
		memcpy(&recno, dbtp->data, sizeof(recno));
		(void)snprintf(buf, sizeof(buf), "%lu", (unsigned long)recno);
		if (!checkprint) {
			for (len = (uint32_t)strlen(buf), p = (uint8_t *)buf,
			    hbuf[0] = '\0'; len-- > 0; ++p) {
				size_t n = strlen(hbuf);
				hbuf[n] = hex[(*p & 0xf0) >> 4];
				hbuf[n + 1] = hex[*p & 0x0f];
				hbuf[n + 2] = '\0';
			}
			if ((ret = callback(handle, hbuf)) != 0)
				return (ret);
		} else if ((ret = callback(handle, buf)) != 0)
			return (ret);
	} else if (checkprint) {
		for (len = dbtp->size, p = (uint8_t *)dbtp->data; len--; ++p)
			if (*p >= 0x20 && *p < 0x7f) {
				if (*p == '\\') {
					if ((ret = callback(handle, "\\")) != 0)
						return (ret);
				}
				buf[0] = (char)*p;
				buf[1] = '\0';
				if ((ret = callback(handle, buf)) != 0)
					return (ret);
			} else {
				(void)snprintf(buf, sizeof(buf), "\\%c%c",
				    hex[(*p & 0xf0) >> 4], hex[*p & 0x0f]);
				if ((ret = callback(handle, buf)) != 0)
					return (ret);
			}
	} else
		for (len = dbtp->size, p = (uint8_t *)dbtp->data; len--; ++p) {
			(void)snprintf(buf, sizeof(buf), "%c%c",
			    hex[(*p & 0xf0) >> 4], hex[*p & 0x0f]);
			if ((ret = callback(handle, buf)) != 0)
				return (ret);
		}
	return (callback(handle, "\n"));
}
