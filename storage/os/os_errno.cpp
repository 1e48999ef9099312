/*
 * os/os_errno.cpp --
 *	The C error number and the system's error reports.  On this system
 *	the system's error numbers are the C library's, so the translation
 *	of a system error into a C error number is the identity; what stays
 *	is the rule that a failure is never reported as "no error".
 */
#include "kdb_int.h"

/*
 * __os_get_errno_raw --
 *	The C library's error number, 0 included.
 */
int
__os_get_errno_raw(void)
{
	return (errno);
}

/*
 * __os_get_errno --
 *	The C library's error number after a failure; a failing call that
 *	left it 0 reads as EAGAIN, so the result is never 0.
 */
int
__os_get_errno(void)
{
	if (errno == 0)
		__os_set_errno(EAGAIN);
	return (errno);
}

/*
 * __os_set_errno --
 *	Set the C library's error number.  An engine code, which is negative,
 *	is not a C error number: DB_RUNRECOVERY becomes EFAULT, any other
 *	EINVAL.
 */
void
__os_set_errno(int evalue)
{
	errno = evalue >= 0 ? evalue :
	    (evalue == DB_RUNRECOVERY ? EFAULT : EINVAL);
}

/*
 * __os_get_syserr --
 *	The system's last error after a failure, never 0: a failure that left
 *	no error reads as EINTR, which the retry rule repeats.
 */
int
__os_get_syserr(void)
{
	if (errno == 0)
		__os_set_errno(EINTR);
	return (errno);
}

/*
 * __os_get_socket_error --
 *	The last error of the socket calls; they report through errno here.
 */
int
__os_get_socket_error(void)
{
	return (__os_get_syserr());
}

/*
 * __os_posix_err --
 *	The C error number for a system error.
 */
int
__os_posix_err(int error)
{
	return (error);
}

/*
 * __os_error_text --
 *	Write the system's text for error into buf (at most len - 1
 *	characters, always terminated) and return buf.
 */
char *
__os_error_text(int error, char *buf, size_t len)
{
	char tmp[256];
	const char *p;

	DB_ASSERT(NULL, error != 0);
	if (buf == NULL || len == 0)
		return (buf);
	/* The GNU strerror_r may return a static text instead of tmp. */
	p = strerror_r(error, tmp, sizeof(tmp));
	if (p == NULL)
		p = "";
	(void)snprintf(buf, len, "%s", p);
	buf[len - 1] = '\0';
	return (buf);
}
