/*
 * env/env_config.cpp --
 *	The DB_CONFIG file in the environment home: one method name and its
 *	arguments per line, applied by DB_ENV->open and DB_ENV->remove after
 *	the home is known and before any region is touched, so the file
 *	overrides what the application set on the handle.
 *
 *	A line is read into a 256-byte buffer; a longer line is read in
 *	pieces, each handled as a line of its own, and line numbers count
 *	every piece.  Keywords and symbolic values match without regard to
 *	case.  Numbers are decimal, except file and directory modes, which
 *	are read as octal when written with a leading 0 ("0640").
 */
#include "kdb_int.h"
#include "env/env_int.h"

#include <ctype.h>
#include <strings.h>

// fgets stores at most 255 characters of a line and a terminating NUL in a buffer of this size, so
// keyword, arguments and newline together have to fit in 255.
#define	CONFIG_LINE_MAX	256
#define	CONFIG_SLOTS	10		/* 9 words and the terminator. */
// Keeps the last slot free for the NULL that __config_split stores after the words.
#define	CONFIG_WORDS	(CONFIG_SLOTS - 1)

/* Symbolic values. */
typedef struct {
	// Matched with strcasecmp; a NULL name ends a list, so a new entry has to go before the {
	// NULL, 0 } row.
	const char *name;
	// Handed to the DB_ENV method as it stands, except in list D, where the top bit is a private
	// mark that is stripped first.
	uint32_t value;
} CONFIG_NAME;

/* List A: replication options. */
static const CONFIG_NAME config_rep_options[] = {
	{ "db_rep_conf_bulk", DB_REP_CONF_BULK },
	{ "db_rep_conf_delayclient", DB_REP_CONF_DELAYCLIENT },
	{ "db_rep_conf_lease", DB_REP_CONF_LEASE },
	{ "db_rep_conf_noautoinit", DB_REP_CONF_NOAUTOINIT },
	{ "db_rep_conf_nowait", DB_REP_CONF_NOWAIT },
	{ "db_repmgr_conf_2site_strict", DB_REPMGR_CONF_2SITE_STRICT },
	{ NULL, 0 }
};

/* List B: replication timeouts. */
static const CONFIG_NAME config_rep_timeouts[] = {
	{ "db_rep_ack_timeout", DB_REP_ACK_TIMEOUT },
	{ "db_rep_checkpoint_delay", DB_REP_CHECKPOINT_DELAY },
	{ "db_rep_connection_retry", DB_REP_CONNECTION_RETRY },
	{ "db_rep_election_retry", DB_REP_ELECTION_RETRY },
	{ "db_rep_election_timeout", DB_REP_ELECTION_TIMEOUT },
	{ "db_rep_full_election_timeout", DB_REP_FULL_ELECTION_TIMEOUT },
	{ "db_rep_heartbeat_monitor", DB_REP_HEARTBEAT_MONITOR },
	{ "db_rep_heartbeat_send", DB_REP_HEARTBEAT_SEND },
	{ "db_rep_lease_timeout", DB_REP_LEASE_TIMEOUT },
	{ NULL, 0 }
};

/* List C: acknowledgement policies. */
static const CONFIG_NAME config_ack_policies[] = {
	{ "db_repmgr_acks_all", DB_REPMGR_ACKS_ALL },
	{ "db_repmgr_acks_all_peers", DB_REPMGR_ACKS_ALL_PEERS },
	{ "db_repmgr_acks_none", DB_REPMGR_ACKS_NONE },
	{ "db_repmgr_acks_one", DB_REPMGR_ACKS_ONE },
	{ "db_repmgr_acks_one_peer", DB_REPMGR_ACKS_ONE_PEER },
	{ "db_repmgr_acks_quorum", DB_REPMGR_ACKS_QUORUM },
	{ NULL, 0 }
};

/* List D: set_flags names; LOG_CONFIG_BIT marks the log options. */
#define	LOG_CONFIG_BIT	0x80000000
// The log options here repeat values of list E under other spellings: "set_flags db_log_inmemory"
// and "set_log_config db_log_in_memory" end in the same log_set_config call. The mark is needed
// because log options and environment flags go to different methods and their values alone do not
// say which.
static const CONFIG_NAME config_env_flags[] = {
	{ "db_auto_commit", DB_AUTO_COMMIT },
	{ "db_cdb_alldb", DB_CDB_ALLDB },
	{ "db_direct_db", DB_DIRECT_DB },
	{ "db_dsync_db", DB_DSYNC_DB },
	{ "db_multiversion", DB_MULTIVERSION },
	{ "db_nolocking", DB_NOLOCKING },
	{ "db_nommap", DB_NOMMAP },
	{ "db_nopanic", DB_NOPANIC },
	{ "db_overwrite", DB_OVERWRITE },
	{ "db_region_init", DB_REGION_INIT },
	{ "db_txn_nosync", DB_TXN_NOSYNC },
	{ "db_txn_nowait", DB_TXN_NOWAIT },
	{ "db_txn_snapshot", DB_TXN_SNAPSHOT },
	{ "db_txn_write_nosync", DB_TXN_WRITE_NOSYNC },
	{ "db_yieldcpu", DB_YIELDCPU },
	{ "db_log_inmemory", LOG_CONFIG_BIT | DB_LOG_IN_MEMORY },
	{ "db_direct_log", LOG_CONFIG_BIT | DB_LOG_DIRECT },
	{ "db_dsync_log", LOG_CONFIG_BIT | DB_LOG_DSYNC },
	{ "db_log_autoremove", LOG_CONFIG_BIT | DB_LOG_AUTO_REMOVE },
	{ NULL, 0 }
};

/* List E: log options. */
static const CONFIG_NAME config_log_options[] = {
	{ "db_log_auto_remove", DB_LOG_AUTO_REMOVE },
	{ "db_log_direct", DB_LOG_DIRECT },
	{ "db_log_dsync", DB_LOG_DSYNC },
	{ "db_log_in_memory", DB_LOG_IN_MEMORY },
	{ "db_log_zero", DB_LOG_ZERO },
	{ NULL, 0 }
};

/* List F: deadlock detector policies. */
static const CONFIG_NAME config_lk_policies[] = {
	{ "db_lock_default", DB_LOCK_DEFAULT },
	{ "db_lock_expire", DB_LOCK_EXPIRE },
	{ "db_lock_maxlocks", DB_LOCK_MAXLOCKS },
	{ "db_lock_maxwrite", DB_LOCK_MAXWRITE },
	{ "db_lock_minlocks", DB_LOCK_MINLOCKS },
	{ "db_lock_minwrite", DB_LOCK_MINWRITE },
	{ "db_lock_oldest", DB_LOCK_OLDEST },
	{ "db_lock_random", DB_LOCK_RANDOM },
	{ "db_lock_youngest", DB_LOCK_YOUNGEST },
	{ NULL, 0 }
};

/* List G: verbosity names. */
static const CONFIG_NAME config_verbose[] = {
	{ "db_verb_deadlock", DB_VERB_DEADLOCK },
	{ "db_verb_fileops", DB_VERB_FILEOPS },
	{ "db_verb_fileops_all", DB_VERB_FILEOPS_ALL },
	{ "db_verb_recovery", DB_VERB_RECOVERY },
	{ "db_verb_register", DB_VERB_REGISTER },
	{ "db_verb_replication", DB_VERB_REPLICATION },
	{ "db_verb_rep_elect", DB_VERB_REP_ELECT },
	{ "db_verb_rep_lease", DB_VERB_REP_LEASE },
	{ "db_verb_rep_misc", DB_VERB_REP_MISC },
	{ "db_verb_rep_msgs", DB_VERB_REP_MSGS },
	{ "db_verb_rep_sync", DB_VERB_REP_SYNC },
	{ "db_verb_rep_test", DB_VERB_REP_TEST },
	{ "db_verb_repmgr_connfail", DB_VERB_REPMGR_CONNFAIL },
	{ "db_verb_repmgr_misc", DB_VERB_REPMGR_MISC },
	{ "db_verb_waitsfor", DB_VERB_WAITSFOR },
	{ NULL, 0 }
};

/*
 * The keywords.  X(keyword, words, handler): `words' counts the keyword.
 * Handlers are the cases of __config_parse.
 */
#define	CONFIG_KEYWORDS(X)						\
	X("mutex_set_align",		2, MUTEX_SET_ALIGN)		\
	X("mutex_set_increment",	2, MUTEX_SET_INCREMENT)		\
	X("mutex_set_max",		2, MUTEX_SET_MAX)		\
	X("mutex_set_tas_spins",	2, MUTEX_SET_TAS_SPINS)		\
	X("rep_set_clockskew",		3, REP_SET_CLOCKSKEW)		\
	X("rep_set_config",		2, REP_SET_CONFIG)		\
	X("rep_set_limit",		3, REP_SET_LIMIT)		\
	X("rep_set_nsites",		2, REP_SET_NSITES)		\
	X("rep_set_priority",		2, REP_SET_PRIORITY)		\
	X("rep_set_request",		3, REP_SET_REQUEST)		\
	X("rep_set_timeout",		3, REP_SET_TIMEOUT)		\
	X("repmgr_set_ack_policy",	2, REPMGR_SET_ACK_POLICY)	\
	X("set_cachesize",		4, SET_CACHESIZE)		\
	X("set_data_dir",		2, SET_DATA_DIR)		\
	X("add_data_dir",		2, ADD_DATA_DIR)		\
	X("set_create_dir",		2, SET_CREATE_DIR)		\
	X("set_intermediate_dir",	2, SET_INTERMEDIATE_DIR)	\
	X("set_intermediate_dir_mode",	2, SET_INTERMEDIATE_DIR_MODE)	\
	X("set_flags",			2, SET_FLAGS)			\
	X("set_log_config",		2, SET_LOG_CONFIG)		\
	X("set_lg_bsize",		2, SET_LG_BSIZE)		\
	X("set_lg_filemode",		2, SET_LG_FILEMODE)		\
	X("set_lg_max",			2, SET_LG_MAX)			\
	X("set_lg_regionmax",		2, SET_LG_REGIONMAX)		\
	X("set_lg_dir",			2, SET_LG_DIR)			\
	X("set_lk_detect",		2, SET_LK_DETECT)		\
	X("set_lk_max_locks",		2, SET_LK_MAX_LOCKS)		\
	X("set_lk_max_lockers",		2, SET_LK_MAX_LOCKERS)		\
	X("set_lk_max_objects",		2, SET_LK_MAX_OBJECTS)		\
	X("set_lk_partitions",		2, SET_LK_PARTITIONS)		\
	X("set_lock_timeout",		2, SET_LOCK_TIMEOUT)		\
	X("set_txn_timeout",		2, SET_TXN_TIMEOUT)		\
	X("set_reg_timeout",		2, SET_REG_TIMEOUT)		\
	X("set_mp_max_openfd",		2, SET_MP_MAX_OPENFD)		\
	X("set_mp_max_write",		3, SET_MP_MAX_WRITE)		\
	X("set_mp_mmapsize",		2, SET_MP_MMAPSIZE)		\
	X("set_region_init",		2, SET_REGION_INIT)		\
	X("set_shm_key",		2, SET_SHM_KEY)			\
	X("set_tmp_dir",		2, SET_TMP_DIR)			\
	X("set_thread_count",		2, SET_THREAD_COUNT)		\
	X("set_tx_max",			2, SET_TX_MAX)			\
	X("set_verbose",		2, SET_VERBOSE)

/* Other names of some keywords: same words, same handler. */
#define	CONFIG_ALIASES(X)						\
	X("set_tas_spins",		2, MUTEX_SET_TAS_SPINS)		\
	X("db_data_dir",		2, SET_DATA_DIR)		\
	X("db_log_dir",			2, SET_LG_DIR)			\
	X("db_tmp_dir",			2, SET_TMP_DIR)

// One enumerator per row of CONFIG_KEYWORDS, so each handler name may appear there only once. A
// second spelling of a keyword belongs in CONFIG_ALIASES, which is not expanded here; in the main
// list it would define the same enumerator twice.
typedef enum {
#define	CONFIG_ENUM(name, words, handler)	CFG_##handler,
	CONFIG_KEYWORDS(CONFIG_ENUM)
#undef	CONFIG_ENUM
	CFG_NONE
} config_handler_t;

// The same keyword list expanded a second time, as rows, so table and enum cannot drift apart.
// Aliases follow and reuse existing handlers: "db_log_dir" yields CFG_SET_LG_DIR just as
// "set_lg_dir" does. The NULL row stops the search in __config_parse.
static const struct {
	const char *name;
	// Exact number of words a line must have, keyword included: 4 for set_cachesize means three
	// arguments.
	int words;
	config_handler_t handler;
} config_keywords[] = {
#define	CONFIG_ROW(name, words, handler) { name, words, CFG_##handler },
	CONFIG_KEYWORDS(CONFIG_ROW)
	CONFIG_ALIASES(CONFIG_ROW)
#undef	CONFIG_ROW
	{ NULL, 0, CFG_NONE }
};

/*
 * __config_split --
 *	Split the text in place at blanks, tabs and newlines; store at most 9
 *	words and a NULL after them; return the number of words.
 */
int
__config_split(char *input, char *argv[])
{
	// The words are not copied: argv points into input, so they last only as long as the caller's
	// buffer.
	char *p;
	int count;

	// Stops after nine words even if text remains. A line of ten words therefore reports 9, which
	// still fails the word count check in __config_parse, since no keyword there takes more than
	// 4.
	for (count = 0, p = input; count < CONFIG_WORDS;) {
		while (*p == ' ' || *p == '\t' || *p == '\n')
			*p++ = '\0';
		// Reached with trailing blanks or an empty text; without this test an empty word would be
		// counted.
		if (*p == '\0')
			break;
		argv[count++] = p;
		while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n')
			++p;
		// Ends the word and steps over its separator. At the end of the text p stays on the NUL,
		// so the next round stops there instead of reading past it.
		if (*p != '\0')
			*p++ = '\0';
	}
	// count is at most 9 here, the last index of a CONFIG_SLOTS array; callers must pass one at
	// least that large.
	argv[count] = NULL;
	return (count);
}

// Linear search of one symbolic list. On ENOENT *vp is left unset, so a caller may use it only
// after a 0 return; __config_parse turns the failure into a name-value error.
static int
__config_name_lookup(const CONFIG_NAME *list, const char *name, uint32_t *vp)
{
	for (; list->name != NULL; ++list)
		if (strcasecmp(list->name, name) == 0) {
			*vp = list->value;
			return (0);
		}
	return (ENOENT);
}

/* An unsigned 32-bit argument: EINVAL after the parser's message. */
static int
__config_getu32(DB_ENV *dbenv, const char *p, uint32_t *vp)
{
	// The parser delivers an unsigned long, which may be 64 bits wide; the UINT32_MAX limit passed
	// to it is what makes the narrowing below lossless.
	unsigned long v;

	if (__db_getulong(dbenv, NULL, p, 0, UINT32_MAX, &v) != 0)
		return (EINVAL);
	*vp = (uint32_t)v;
	return (0);
}

/* A signed argument, 0 to 2^31 - 1: the parser's error. */
static int
__config_getsigned(DB_ENV *dbenv, const char *p, long *vp)
{
	// The INT32_MAX limit lets callers cast the long to int without losing bits. Unlike
	// __config_getu32, the parser's own code is returned, not replaced by EINVAL.
	return (__db_getlong(dbenv, NULL, p, 0, INT32_MAX, vp));
}

/*
 * A mode argument: octal when written with a leading 0, as modes are
 * conventionally written, decimal otherwise.
 */
static int
__config_getmode(DB_ENV *dbenv, const char *p, long *vp)
{
	char *end;
	long v;

	// A lone "0" has no digits after it and takes the decimal path, with the same result, 0.
	// "0640" goes on to the octal path and gives 416, while "640" is taken as decimal 640.
	if (p[0] != '0' || p[1] == '\0')
		return (__config_getsigned(dbenv, p, vp));
	// strtol reports overflow only through errno and does not clear it on success, so a stale
	// ERANGE from an earlier call would reject a good mode.
	errno = 0;
	v = strtol(p, &end, 8);
	// Parsing stops at the first character that is not an octal digit, so "0689" stops at the 8
	// and "0x1ff" at the x; both are refused rather than cut short.
	if (*end != '\0' && *end != '\n') {
		dbenv->errx(dbenv, "%s: Invalid numeric argument", p);
		return (EINVAL);
	}
	// Two tests because long may be 64 bits: a value such as 040000000000 (2^32) fits there
	// without ERANGE but would not survive the callers' cast to int.
	if (errno == ERANGE || v > INT32_MAX) {
		dbenv->err(dbenv, ERANGE, "%s", p);
		return (ERANGE);
	}
	*vp = v;
	return (0);
}

// Returns EINVAL after the message so that callers can report and fail in one return statement.
static int
__config_bad_pair(ENV *env, int lc, const char *keyword)
{
	__db_errx(env, "line %d: %s: incorrect name-value pair", lc, keyword);
	return (EINVAL);
}

/*
 * __config_parse --
 *	Apply one line of DB_CONFIG (already trimmed of its newline).
 */
int
__config_parse(ENV *env, char *s, int lc)
{
	DB_ENV *dbenv;
	const CONFIG_NAME *list;
	// Points into s, which the split overwrites with NULs; s cannot be read as a whole line
	// afterwards.
	char *argv[CONFIG_SLOTS];
	uint32_t u1, u2, v;
	long l1, l2;
	int argc, i, ret;

	dbenv = env->dbenv;
	argc = __config_split(s, argv);
	// Every keyword takes at least one argument, so a single word is wrong whatever it is. This
	// comes before the lookup, so an unknown keyword standing alone gets this message and not the
	// "unrecognized" one.
	if (argc < 2)
		return (__config_bad_pair(env, lc, argc == 0 ? "" : argv[0]));

	for (i = 0; config_keywords[i].name != NULL; ++i)
		if (strcasecmp(config_keywords[i].name, argv[0]) == 0)
			break;
	// The search ran to the NULL row, so no keyword or alias matched.
	if (config_keywords[i].name == NULL) {
		__db_errx(env, "unrecognized name-value pair: %s", argv[0]);
		return (EINVAL);
	}
	// The count must match exactly, which guarantees that the argv entries used by the cases below
	// are real words. It also means that a directory name cannot contain blanks: "set_tmp_dir /my
	// tmp" has three words and is refused.
	if (argc != config_keywords[i].words)
		return (__config_bad_pair(env, lc, argv[0]));

// These macros return from __config_parse itself, so a setter runs only after all the arguments
// converted by them are good; a bad second number leaves the handle as it was.
#define	GET_U32_OR_RETURN(p, vp)	do {				\
	if ((ret = __config_getu32(dbenv, p, vp)) != 0)			\
		return (ret);						\
} while (0)
#define	GET_SIGNED_OR_RETURN(p, vp) do {				\
	if ((ret = __config_getsigned(dbenv, p, vp)) != 0)		\
		return (ret);						\
} while (0)
// The lookup's ENOENT is not passed on: the caller sees EINVAL and a message with the line number
// and keyword, but not the unknown value.
#define	GET_NAME_OR_RETURN(lst, p, vp) do {				\
	if (__config_name_lookup(lst, p, vp) != 0)			\
		return (__config_bad_pair(env, lc, argv[0]));		\
} while (0)

	list = NULL;
	// Each case converts its arguments and returns what the setter returns, so an error from a
	// DB_ENV method ends the reading of the file just as a syntax error does.
	switch (config_keywords[i].handler) {
	case CFG_MUTEX_SET_ALIGN:
		GET_U32_OR_RETURN(argv[1], &u1);
		return (dbenv->mutex_set_align(dbenv, u1));
	case CFG_MUTEX_SET_INCREMENT:
		GET_U32_OR_RETURN(argv[1], &u1);
		return (dbenv->mutex_set_increment(dbenv, u1));
	case CFG_MUTEX_SET_MAX:
		GET_U32_OR_RETURN(argv[1], &u1);
		return (dbenv->mutex_set_max(dbenv, u1));
	case CFG_MUTEX_SET_TAS_SPINS:
		GET_U32_OR_RETURN(argv[1], &u1);
		return (dbenv->mutex_set_tas_spins(dbenv, u1));
	case CFG_REP_SET_CLOCKSKEW:
		GET_U32_OR_RETURN(argv[1], &u1);
		GET_U32_OR_RETURN(argv[2], &u2);
		return (dbenv->rep_set_clockskew(dbenv, u1, u2));
	case CFG_REP_SET_CONFIG:
		GET_NAME_OR_RETURN(config_rep_options, argv[1], &v);
		// The final 1 turns the option on. The line has no word for off, so here, as with
		// set_flags, set_log_config and set_verbose, the file can switch things on but not off.
		return (dbenv->rep_set_config(dbenv, v, 1));
	case CFG_REP_SET_LIMIT:
		GET_U32_OR_RETURN(argv[1], &u1);
		GET_U32_OR_RETURN(argv[2], &u2);
		return (dbenv->rep_set_limit(dbenv, u1, u2));
	case CFG_REP_SET_NSITES:
		GET_U32_OR_RETURN(argv[1], &u1);
		return (dbenv->rep_set_nsites(dbenv, u1));
	case CFG_REP_SET_PRIORITY:
		GET_U32_OR_RETURN(argv[1], &u1);
		return (dbenv->rep_set_priority(dbenv, u1));
	case CFG_REP_SET_REQUEST:
		GET_U32_OR_RETURN(argv[1], &u1);
		GET_U32_OR_RETURN(argv[2], &u2);
		return (dbenv->rep_set_request(dbenv, u1, u2));
	case CFG_REP_SET_TIMEOUT:
		// The number, though second on the line, is checked first; if both arguments are bad, the
		// number's error is the one reported.
		GET_U32_OR_RETURN(argv[2], &u2);
		GET_NAME_OR_RETURN(config_rep_timeouts, argv[1], &v);
		return (dbenv->rep_set_timeout(dbenv, (int)v, u2));
	case CFG_REPMGR_SET_ACK_POLICY:
		GET_NAME_OR_RETURN(config_ack_policies, argv[1], &v);
		return (dbenv->repmgr_set_ack_policy(dbenv, (int)v));
	case CFG_SET_CACHESIZE:
		GET_U32_OR_RETURN(argv[1], &u1);
		GET_U32_OR_RETURN(argv[2], &u2);
		// Parsed as signed because the method takes an int here; values above 2147483647 are
		// refused, while the two before it may go up to 4294967295.
		GET_SIGNED_OR_RETURN(argv[3], &l1);
		return (dbenv->set_cachesize(dbenv, u1, u2, (int)l1));
	case CFG_SET_DATA_DIR:
		return (dbenv->set_data_dir(dbenv, argv[1]));
	case CFG_ADD_DATA_DIR:
		return (dbenv->add_data_dir(dbenv, argv[1]));
	case CFG_SET_CREATE_DIR:
		return (dbenv->set_create_dir(dbenv, argv[1]));
	case CFG_SET_INTERMEDIATE_DIR:
		if ((ret = __config_getmode(dbenv, argv[1], &l1)) != 0)
			return (ret);
		// Zero is refused in either notation, "0" or "000". A valid "0750" is stored as 488.
		if (l1 < 1)
			return (__config_bad_pair(env, lc, argv[0]));
		// Set directly in the ENV, not through a handle method, unlike the next case, which hands
		// its argument over as unparsed text.
		env->dir_mode = (int)l1;
		return (0);
	case CFG_SET_INTERMEDIATE_DIR_MODE:
		return (dbenv->set_intermediate_dir_mode(dbenv, argv[1]));
	case CFG_SET_FLAGS:
		GET_NAME_OR_RETURN(config_env_flags, argv[1], &v);
		// Picks the target method by the private mark: "db_dsync_log" is found as LOG_CONFIG_BIT |
		// DB_LOG_DSYNC, loses the mark and reaches log_set_config as DB_LOG_DSYNC. "db_dsync_db"
		// has no mark and goes to set_flags below.
		if (v & LOG_CONFIG_BIT)
			return (dbenv->log_set_config(dbenv,
			    v & ~(uint32_t)LOG_CONFIG_BIT, 1));
		return (dbenv->set_flags(dbenv, v, 1));
	case CFG_SET_LOG_CONFIG:
		GET_NAME_OR_RETURN(config_log_options, argv[1], &v);
		return (dbenv->log_set_config(dbenv, v, 1));
	case CFG_SET_LG_BSIZE:
		GET_U32_OR_RETURN(argv[1], &u1);
		return (dbenv->set_lg_bsize(dbenv, u1));
	case CFG_SET_LG_FILEMODE:
		if ((ret = __config_getmode(dbenv, argv[1], &l1)) != 0)
			return (ret);
		return (dbenv->set_lg_filemode(dbenv, (int)l1));
	case CFG_SET_LG_MAX:
		GET_U32_OR_RETURN(argv[1], &u1);
		return (dbenv->set_lg_max(dbenv, u1));
	case CFG_SET_LG_REGIONMAX:
		GET_U32_OR_RETURN(argv[1], &u1);
		return (dbenv->set_lg_regionmax(dbenv, u1));
	case CFG_SET_LG_DIR:
		return (dbenv->set_lg_dir(dbenv, argv[1]));
	case CFG_SET_LK_DETECT:
		GET_NAME_OR_RETURN(config_lk_policies, argv[1], &v);
		return (dbenv->set_lk_detect(dbenv, v));
	case CFG_SET_LK_MAX_LOCKS:
		GET_U32_OR_RETURN(argv[1], &u1);
		return (dbenv->set_lk_max_locks(dbenv, u1));
	case CFG_SET_LK_MAX_LOCKERS:
		GET_U32_OR_RETURN(argv[1], &u1);
		return (dbenv->set_lk_max_lockers(dbenv, u1));
	case CFG_SET_LK_MAX_OBJECTS:
		GET_U32_OR_RETURN(argv[1], &u1);
		return (dbenv->set_lk_max_objects(dbenv, u1));
	case CFG_SET_LK_PARTITIONS:
		GET_U32_OR_RETURN(argv[1], &u1);
		return (dbenv->set_lk_partitions(dbenv, u1));
	case CFG_SET_LOCK_TIMEOUT:
		GET_U32_OR_RETURN(argv[1], &u1);
		// Lock and transaction timeouts go straight to the lock code, whereas set_reg_timeout uses
		// the handle's set_timeout; a change made in that method alone would not reach these two.
		return (__lock_set_env_timeout(dbenv, u1, DB_SET_LOCK_TIMEOUT));
	case CFG_SET_TXN_TIMEOUT:
		GET_U32_OR_RETURN(argv[1], &u1);
		return (__lock_set_env_timeout(dbenv, u1, DB_SET_TXN_TIMEOUT));
	case CFG_SET_REG_TIMEOUT:
		GET_U32_OR_RETURN(argv[1], &u1);
		return (dbenv->set_timeout(dbenv, u1, DB_SET_REG_TIMEOUT));
	case CFG_SET_MP_MAX_OPENFD:
		GET_SIGNED_OR_RETURN(argv[1], &l1);
		return (dbenv->set_mp_max_openfd(dbenv, (int)l1));
	case CFG_SET_MP_MAX_WRITE:
		GET_SIGNED_OR_RETURN(argv[1], &l1);
		// Read as signed although it becomes a db_timeout_t, so the upper limit is 2147483647,
		// half that of the other timeouts.
		GET_SIGNED_OR_RETURN(argv[2], &l2);
		return (dbenv->set_mp_max_write(dbenv, (int)l1,
		    (db_timeout_t)l2));
	case CFG_SET_MP_MMAPSIZE:
		GET_U32_OR_RETURN(argv[1], &u1);
		// The value is limited to 32 bits, 4294967295, even where size_t is wider.
		return (dbenv->set_mp_mmapsize(dbenv, (size_t)u1));
	case CFG_SET_REGION_INIT:
		GET_SIGNED_OR_RETURN(argv[1], &l1);
		// The number becomes the on/off argument of set_flags, so only 0 and 1 are accepted. This
		// line can clear DB_REGION_INIT, which "set_flags db_region_init" can only set.
		if (l1 != 0 && l1 != 1)
			return (__config_bad_pair(env, lc, argv[0]));
		return (dbenv->set_flags(dbenv, DB_REGION_INIT, (int)l1));
	case CFG_SET_SHM_KEY:
		GET_SIGNED_OR_RETURN(argv[1], &l1);
		return (dbenv->set_shm_key(dbenv, l1));
	case CFG_SET_TMP_DIR:
		return (dbenv->set_tmp_dir(dbenv, argv[1]));
	case CFG_SET_THREAD_COUNT:
		GET_U32_OR_RETURN(argv[1], &u1);
		return (dbenv->set_thread_count(dbenv, u1));
	case CFG_SET_TX_MAX:
		GET_U32_OR_RETURN(argv[1], &u1);
		return (dbenv->set_tx_max(dbenv, u1));
	case CFG_SET_VERBOSE:
		list = config_verbose;
		GET_NAME_OR_RETURN(list, argv[1], &v);
		return (dbenv->set_verbose(dbenv, v, 1));
	case CFG_NONE:
		break;
	}
	// Reached only through CFG_NONE, which belongs to the table's terminating row and has already
	// been refused above.
	return (EINVAL);
#undef	GET_U32_OR_RETURN
#undef	GET_SIGNED_OR_RETURN
#undef	GET_NAME_OR_RETURN
}

/*
 * __env_read_db_config --
 *	Find "DB_CONFIG" in the home and apply it line by line, stopping at
 *	the first line that fails.  A missing or unreadable file configures
 *	nothing.
 */
int
__env_read_db_config(ENV *env)
{
	FILE *fp;
	char *path, *p, buf[CONFIG_LINE_MAX];
	size_t len;
	int lc, ret;

	// On success ret is 0, and that is the value returned at the end when the file holds nothing
	// but blank lines and comments.
	if ((ret = __env_path_resolve(env, FILE_KIND_NONE, "DB_CONFIG",
	    NULL, &path)) != 0)
		return (ret);
	fp = fopen(path, "r");
	// Freed before fp is tested, so the path is released whether or not the file opened.
	__os_free(env, path);
	if (fp == NULL)
		return (0);

	// lc advances in the loop header, so lines skipped with continue are counted too and messages
	// match the line numbers an editor shows, as long as no line exceeds the buffer.
	for (lc = 1; fgets(buf, sizeof(buf), fp) != NULL; ++lc) {
		// There is no newline when the file's last line lacks one or when the buffer was filled
		// first.
		if ((p = strchr(buf, '\n')) != NULL)
			*p = '\0';
		len = strlen(buf);
		// Lets files with CR LF line ends work: once the newline is gone the CR is the last
		// character, and left in place it would become part of the last word. The length test
		// keeps an empty line from indexing before buf.
		if (len > 0 && buf[len - 1] == '\r')
			buf[len - 1] = '\0';
		// The cast is needed because isspace is undefined for negative values, which a plain char
		// above 127 may give.
		for (p = buf; isspace((unsigned char)*p); ++p)
			;
		// A '#' starts a comment only as the first character after leading white space. In
		// "set_lg_max 1000 # big" it counts as a word, giving four where two are expected, and the
		// line fails.
		if (*p == '\0' || *p == '#')
			continue;
		// Nothing is rolled back on failure: settings from earlier lines stay applied. The words
		// passed down lie in buf, which the next fgets overwrites.
		if ((ret = __config_parse(env, p, lc)) != 0)
			break;
	}
	(void)fclose(fp);
	return (ret);
}
