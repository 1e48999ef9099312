/*
 * common/db_getlong.cpp --
 *	Parsing of numeric option arguments (utility programs, DB_CONFIG)
 *	with range checks.  With a handle the complaint goes through the
 *	handle's err/errx methods; without one it is written to standard
 *	error after the program name.
 */
#include "kdb_int.h"

#include <limits.h>

namespace {

/*
 * Values are 32-bit on every platform served, whatever the width of the
 * host's long: a text outside 32 bits is out of range.
 */
const long LONG32_MIN = INT32_MIN;
const long LONG32_MAX = INT32_MAX;
const unsigned long ULONG32_MAX = UINT32_MAX;

/* The text stopped at something other than its end or a newline. */
int
bad_end(const char *p, const char *end)
{
	return (p[0] == '\0' || (end[0] != '\0' && end[0] != '\n'));
}

int
invalid(DB_ENV *dbenv, const char *progname, const char *p)
{
	if (dbenv != NULL)
		dbenv->errx(dbenv, "%s: Invalid numeric argument", p);
	else
		(void)fprintf(stderr, "%s: %s: Invalid numeric argument\n",
		    progname, p);
	return (EINVAL);
}

int
overflow(DB_ENV *dbenv, const char *progname, const char *p)
{
	if (dbenv != NULL)
		dbenv->err(dbenv, ERANGE, "%s", p);
	else
		(void)fprintf(stderr, "%s: %s: %s\n",
		    progname, p, strerror(ERANGE));
	return (ERANGE);
}

/*
 * A value outside [min, max]: what names the bound ("Less than minimum",
 * "Greater than maximum"), bound is the bound already printed.
 */
int
out_of_bounds(DB_ENV *dbenv, const char *progname, const char *p,
    const char *what, const char *bound)
{
	if (dbenv != NULL)
		dbenv->errx(dbenv, "%s: %s value (%s)", p, what, bound);
	else
		(void)fprintf(stderr, "%s: %s: %s value (%s)\n",
		    progname, p, what, bound);
	return (ERANGE);
}

} // namespace

extern "C" {

int
__db_getlong(DB_ENV *dbenv, const char *progname, const char *p, long min,
    long max, long *storep)
{
	char *end;
	long val;
	int ret;

	__os_set_errno(0);
	val = strtol(p, &end, 10);
	if (val > LONG32_MAX || val < LONG32_MIN ||
	    ((val == LONG32_MIN || val == LONG32_MAX) &&
	    __os_get_errno() == ERANGE)) {
		ret = overflow(dbenv, progname, p);
		goto err;
	}
	if (bad_end(p, end)) {
		ret = invalid(dbenv, progname, p);
		goto err;
	}
	if (val < min) {
		char b[24];

		(void)snprintf(b, sizeof(b), "%ld", min);
		ret = out_of_bounds(dbenv, progname, p,
		    "Less than minimum", b);
		goto err;
	}
	if (val > max) {
		char b[24];

		(void)snprintf(b, sizeof(b), "%ld", max);
		ret = out_of_bounds(dbenv, progname, p,
		    "Greater than maximum", b);
		goto err;
	}
	*storep = val;
	ret = 0;

err:	return (ret);
}

/*
 * __db_getulong --
 *	As __db_getlong for unsigned values; a maximum of 0 means no upper
 *	bound below the 32-bit limit.
 */
int
__db_getulong(DB_ENV *dbenv, const char *progname, const char *p,
    unsigned long min, unsigned long max, unsigned long *storep)
{
	char *end;
	unsigned long val;
	int ret;

	__os_set_errno(0);
	val = strtoul(p, &end, 10);
	if (val > ULONG32_MAX ||
	    (val == ULONG32_MAX && __os_get_errno() == ERANGE)) {
		ret = overflow(dbenv, progname, p);
		goto err;
	}
	if (bad_end(p, end)) {
		ret = invalid(dbenv, progname, p);
		goto err;
	}
	if (val < min) {
		char b[24];

		(void)snprintf(b, sizeof(b), "%lu", min);
		ret = out_of_bounds(dbenv, progname, p,
		    "Less than minimum", b);
		goto err;
	}
	if (max != 0 && val > max) {
		char b[24];

		(void)snprintf(b, sizeof(b), "%lu", max);
		ret = out_of_bounds(dbenv, progname, p,
		    "Greater than maximum", b);
		goto err;
	}
	*storep = val;
	ret = 0;

err:	return (ret);
}

} // extern "C"
