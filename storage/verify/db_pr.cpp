/*
 * verify/db_pr.cpp --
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
 * The dump form of each byte value: two hex digits, and for the printable
 * format the byte itself, a doubled backslash or a backslash and two hex
 * digits.  Built once, as the printer runs over every byte of a file.
 */
struct __db_pr_forms {
	char	hex[256][2];
	char	text[256][3];
	uint8_t	text_len[256];

	__db_pr_forms() {
		static const char digits[] = "0123456789abcdef";

		for (unsigned c = 0; c < 256; ++c) {
			hex[c][0] = digits[c >> 4];
			hex[c][1] = digits[c & 0x0f];
			if (c == '\\') {
				text[c][0] = text[c][1] = '\\';
				text_len[c] = 2;
			} else if (c >= 0x20 && c < 0x7f) {
				text[c][0] = (char)c;
				text_len[c] = 1;
			} else {
				text[c][0] = '\\';
				text[c][1] = hex[c][0];
				text[c][2] = hex[c][1];
				text_len[c] = 3;
			}
		}
	}
};

/*
 * __db_dbt_print --
 *	Write one item in the dump format through the callback: the prefix,
 *	then the bytes (hex pairs, or printable bytes with backslash escapes),
 *	then a newline.  A record-number item prints its number.  The text
 *	is handed over a buffer at a time, not a byte at a time.
 */
int
__db_dbt_print(DBT *dbtp, int checkprint, const char *prefix, void *handle,
    int (*callback)(void *, const void *), int is_recno)
{
	static const __db_pr_forms forms;
	db_recno_t recno;
	const uint8_t *p, *end;
	char buf[4096 + 4], num[32];
	size_t n;
	int ret;

	if (prefix != NULL && (ret = callback(handle, prefix)) != 0)
		return (ret);
	if (is_recno) {
		/* The number's decimal digits, printed as the item bytes. */
		memcpy(&recno, dbtp->data, sizeof(recno));
		(void)snprintf(num, sizeof(num), "%lu", (unsigned long)recno);
		p = (const uint8_t *)num;
		end = p + strlen(num);
	} else {
		p = (const uint8_t *)dbtp->data;
		end = p + dbtp->size;
	}
	for (n = 0; p < end; ++p) {
		if (n >= sizeof(buf) - 4) {
			buf[n] = '\0';
			if ((ret = callback(handle, buf)) != 0)
				return (ret);
			n = 0;
		}
		if (!checkprint) {
			buf[n++] = forms.hex[*p][0];
			buf[n++] = forms.hex[*p][1];
		} else if (is_recno)
			buf[n++] = (char)*p;
		else {
			memcpy(buf + n, forms.text[*p], 3);
			n += forms.text_len[*p];
		}
	}
	buf[n++] = '\n';
	buf[n] = '\0';
	return (callback(handle, buf));
}
