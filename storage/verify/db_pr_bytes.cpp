/*
 * verify/db_pr_bytes.cpp --
 *	Printers of raw bytes and lock-mode names, used by the statistics and
 *	debug output of the lock manager.
 */
#include "kdb_int.h"

#include <ctype.h>

/* Bytes of a string printed before the rest is left out. */
#define	DB_PRINT_BYTES_MAX	20

/*
 * __db_print_bytes --
 *	Append "len: n data: " and the bytes: as text when every byte shown
 *	is printable, else as hexadecimal bytes.
 */
void
__db_print_bytes(ENV *env, DB_MSG_BUFFER *mbp, const uint8_t *bytes,
    uint32_t len)
{
	uint32_t i, shown;
	int printable;

	shown = len > DB_PRINT_BYTES_MAX ? DB_PRINT_BYTES_MAX : len;
	__db_msgbuf_append(env, mbp, "len: %3lu", (unsigned long)len);
	if (len == 0)
		return;
	__db_msgbuf_append(env, mbp, " data: ");
	for (printable = 1, i = 0; i < shown; ++i)
		if (!isprint(bytes[i])) {
			printable = 0;
			break;
		}
	for (i = 0; i < shown; ++i)
		if (printable)
			__db_msgbuf_append(env, mbp, "%c", bytes[i]);
		else
			__db_msgbuf_append(env, mbp, "%#.2x", (unsigned)bytes[i]);
	if (shown < len)
		__db_msgbuf_append(env, mbp, "...");
}

/* The long name of a lock mode. */
const char *
__db_lock_mode_name(int mode)
{
	static const char *const names[] = {
		"Not granted", "Shared/read", "Exclusive/write",
		"Wait for event", "Intent exclusive/write",
		"Intent shared/read", "Intent to read/write",
		"Read uncommitted", "Was written"
	};

	return (mode >= 0 && mode < (int)(sizeof(names) / sizeof(names[0])) ?
	    names[mode] : "UNKNOWN LOCK MODE");
}
