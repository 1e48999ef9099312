/*
 * env/env_register.cpp --
 *	The process registry "__db.register": every process that opens the
 *	environment with DB_REGISTER writes its process id into a 25-byte slot
 *	of the file and holds a one-byte lock on the slot's offset while it
 *	has the environment open.  The system drops such locks when a process
 *	dies, so a slot whose lock can be taken belongs to a process that
 *	ended without closing the environment: recovery is needed.
 *
 *	File format (text, one slot per 25 bytes, slot n at offset 25 * n):
 *	  used slot	the process id as "%24lu\n"
 *	  empty slot	"X", 22 blanks, "0", "\n"
 *	Locks (open-file-description byte locks, os/os_flock.cpp):
 *	  offset 1	the registry's exclusive lock, taken waiting; held
 *			while a process decides about recovery and, when
 *			recovery is needed, until it ends
 *	  offset 25 * n	slot n, taken without waiting; held by its owner
 *
 *	Slot ownership is established by the slot's lock, not by its text:
 *	text is written only by the lock owner or, during a recovery, by the
 *	process holding the exclusive lock.
 */
#include "kdb_int.h"
#include "env/env_int.h"

#define	REGISTRY_NAME	"__db.register"
#define	SLOT_LEN	25
#define	SLOT_EMPTY	"X                      0\n"
#define	EXCL_OFFSET	1

#define	REG_VERBOSE(dbenv)	((dbenv)->verbose & DB_VERB_REGISTER)

static int
__env_registry_seek(ENV *env, DB_FH *fhp, uint64_t off)
{
	return (__os_seek(env, fhp, 0, 0, (uint32_t)off));
}

static int
__env_registry_write(ENV *env, DB_FH *fhp, uint64_t off, const char *text)
{
	size_t nw;
	int ret;

	if ((ret = __env_registry_seek(env, fhp, off)) != 0)
		return (ret);
	if ((ret = __os_write(env, fhp, (void *)text, SLOT_LEN, &nw)) != 0)
		return (ret);
	return (nw == SLOT_LEN ? 0 : EIO);
}

/* Sleep for the registry timeout, in milliseconds plus 1. */
static void
__env_registry_wait(ENV *env)
{
	uint32_t ms;

	ms = env->dbenv->registry_timeout / 1000 + 1;
	__os_yield(env, ms / 1000, (unsigned long)(ms % 1000) * 1000);
}

/*
 * __env_registry_wait_others --
 *	After a panic that recovery follows: wait, for at most the registry
 *	timeout, until every other process has left the registry (its slot's
 *	lock can be taken).  A process still inside the panicked environment
 *	may be in the middle of writing a page or the log, which the recovery
 *	must not race; a process that will not leave is waited for no longer
 *	than the timeout, as before.
 */
static void
__env_registry_wait_others(ENV *env, DB_FH *fhp)
{
	uint64_t off, size;
	uint32_t mbytes, bytes, ms, waited;
	size_t nr;
	char buf[SLOT_LEN];
	int busy, ret;

	ms = env->dbenv->registry_timeout / 1000 + 1;
	for (waited = 0;; waited += 10) {
		busy = 0;
		if (__os_ioinfo(env, NULL, fhp, &mbytes, &bytes, NULL) != 0)
			return;
		size = (uint64_t)mbytes * 1048576 + bytes;
		for (off = 0; off + SLOT_LEN <= size && !busy; off += SLOT_LEN) {
			if (__env_registry_seek(env, fhp, off) != 0 ||
			    __os_read(env, fhp, buf, SLOT_LEN, &nr) != 0 ||
			    nr != SLOT_LEN)
				return;
			if (memcmp(buf, SLOT_EMPTY, SLOT_LEN) == 0)
				continue;
			ret = __os_fdlock(env, fhp, (int64_t)off, 1, 1);
			if (ret == EAGAIN)
				busy = 1;
			else if (ret == 0)
				(void)__os_fdlock(env, fhp, (int64_t)off, 0, 0);
			else
				return;
		}
		if (!busy || waited >= ms)
			return;
		__os_yield(env, 0, 10000);
	}
}

/* The pid text of a slot, without its leading blanks and newline. */
static const char *
__env_registry_pid_text(char *buf)
{
	char *p;

	buf[SLOT_LEN - 1] = '\0';
	for (p = buf; *p == ' '; ++p)
		;
	return (p);
}

/*
 * __env_registry_add_self --
 *	Scan the slots for dead processes, handle a needed recovery, then
 *	claim a slot.  Called with the exclusive lock held.
 */
int
__env_registry_add_self(ENV *env, int *need_recoveryp, uint32_t flags)
{
	DB_ENV *dbenv;
	DB_FH *fhp;
	DB_THREAD_INFO *ip;
	uint64_t dead, off, size;
	uint32_t mbytes, bytes, saved_flags, n;
	unsigned long slot_pid;
	size_t nr;
	char pid_buf[SLOT_LEN + 1], buf[SLOT_LEN + 1];
	int need_recovery, pid, ret;

	dbenv = env->dbenv;
	fhp = (DB_FH *)dbenv->registry;
	need_recovery = *need_recoveryp;
	dead = 0;
	dbenv->thread_id(dbenv, &pid, NULL);
	(void)snprintf(pid_buf, sizeof(pid_buf), "%24lu\n", (unsigned long)pid);
	if (REG_VERBOSE(dbenv))
		__db_msg(env, "%lu: adding self to registry",
		    (unsigned long)pid);

	/* Look for slots of processes that died. */
	if ((ret = __env_registry_seek(env, fhp, 0)) != 0)
		return (ret);
	for (n = 0;; ++n) {
		if ((ret = __os_read(env, fhp, buf, SLOT_LEN, &nr)) != 0)
			return (ret);
		if (nr == 0)
			break;
		if (nr != SLOT_LEN) {
			need_recovery = 1;
			break;
		}
		if (memcmp(buf, SLOT_EMPTY, SLOT_LEN) == 0) {
			if (REG_VERBOSE(dbenv))
				__db_msg(env, "%02u: EMPTY", n);
			continue;
		}
		ret = __os_fdlock(env, fhp, (int64_t)n * SLOT_LEN, 1, 1);
		/*
		 * This process's own id: a handle of ours holds the slot, or
		 * the slot was left by an open of ours that failed when it
		 * needed recovery, which makes the slot a dead one.
		 */
		if (ret == EAGAIN && memcmp(buf, pid_buf, SLOT_LEN) == 0) {
			__db_errx(env,
	    "DB_REGISTER limits processes to one open DB_ENV handle per environment");
			return (EINVAL);
		}
		if (ret == EAGAIN) {
			if (REG_VERBOSE(dbenv))
				__db_msg(env, "%02u: %s: LOCKED", n,
				    __env_registry_pid_text(buf));
			continue;
		}
		if (ret != 0)
			return (ret);
		if ((ret = __os_fdlock(env, fhp,
		    (int64_t)n * SLOT_LEN, 0, 0)) != 0)
			return (ret);
		if (REG_VERBOSE(dbenv))
			__db_msg(env, "%02u: %s: FAILED", n,
			    __env_registry_pid_text(buf));
		dead = (uint64_t)n * SLOT_LEN;
		need_recovery = 1;
		break;
	}

	if (need_recovery) {
		if (REG_VERBOSE(dbenv))
			__db_msg(env, "%lu: recovery required",
			    (unsigned long)pid);

		/* A failure check may do instead of recovery. */
		ret = EINVAL;
		if (LF_ISSET(DB_FAILCHK)) {
			if (REG_VERBOSE(dbenv))
				__db_msg(env, "%lu: performing failchk",
				    (unsigned long)pid);
			saved_flags = dbenv->flags;
			F_SET(dbenv, DB_ENV_IN_FAILCHK);
			ret = __env_open_regions(dbenv,
			    flags & ~(uint32_t)(DB_CREATE | DB_RECOVER |
			    DB_RECOVER_FATAL), saved_flags, 0);
			if (ret == 0) {
				if ((ret = __env_thread_info_set(env, &ip,
				    THREAD_FAILCHK)) == 0)
					ret = __env_failchk_run(env);
				/*
				 * A check that failed may have found a mutex
				 * held by a dead thread, which the detach
				 * would wait for: the panic that recovery
				 * needs comes first, and stops the wait.
				 */
				if (ret != 0 && LF_ISSET(DB_RECOVER) &&
				    env->reginfo != NULL) {
					REGENV *renv =
					    (REGENV *)env->reginfo->primary;

					renv->registry_panic = 1;
					renv->panic = 1;
				}
				DB_TRET(__env_refresh(dbenv, saved_flags, 0));
				F_CLR(env, ENV_OPEN_CALLED);
			}
			dbenv->flags = saved_flags;
			if (ret == 0) {
				if ((ret = __env_registry_write(env, fhp,
				    dead, SLOT_EMPTY)) != 0)
					return (ret);
				need_recovery = 0;
			}
		}

		/*
		 * Without DB_RECOVER this open will fail and no recovery will
		 * run: leave the registry as it is, so that the next opener
		 * still finds the dead slot, instead of clearing it and leaving
		 * a panicked environment that nobody knows needs recovery.
		 */
		if (ret != 0 && LF_ISSET(DB_RECOVER)) {
			/* Make every process still inside stop. */
			if (__env_primary_attach(env, NULL, 0, 0) == 0) {
				REGENV *renv = (REGENV *)env->reginfo->primary;

				renv->registry_panic = 1;
				renv->panic = 1;
				(void)__env_primary_detach(env, 0);
			}
			__env_registry_wait_others(env, fhp);

			if ((ret = __os_ioinfo(env, NULL, fhp,
			    &mbytes, &bytes, NULL)) != 0)
				return (ret);
			size = (uint64_t)mbytes * 1048576 + bytes;
			for (off = 0; off < size; off += SLOT_LEN) {
				if ((ret = __env_registry_seek(env,
				    fhp, off)) != 0 ||
				    (ret = __os_read(env, fhp, buf, SLOT_LEN,
				    &nr)) != 0)
					return (ret);
				buf[nr < SLOT_LEN ? nr : SLOT_LEN] = '\0';
				if (off != dead && nr == SLOT_LEN &&
				    memcmp(buf, SLOT_EMPTY, SLOT_LEN) != 0 &&
				    dbenv->event_notify != NULL) {
					slot_pid = strtoul(buf, NULL, 10);
					dbenv->event_notify(dbenv,
					    DB_EVENT_REGISTRY_ALIVE, &slot_pid);
				}
				if ((ret = __env_registry_write(env, fhp,
				    off, SLOT_EMPTY)) != 0)
					return (ret);
			}
			__env_registry_wait(env);
		}
	}

	/* Claim the first empty, short or missing slot whose lock is free. */
	if ((ret = __env_registry_seek(env, fhp, 0)) != 0)
		return (ret);
	for (n = 0;; ++n) {
		off = (uint64_t)n * SLOT_LEN;
		if ((ret = __env_registry_seek(env, fhp, off)) != 0 ||
		    (ret = __os_read(env, fhp, buf, SLOT_LEN, &nr)) != 0)
			return (ret);
		if (nr == SLOT_LEN && memcmp(buf, SLOT_EMPTY, SLOT_LEN) != 0)
			continue;
		ret = __os_fdlock(env, fhp, (int64_t)off, 1, 1);
		if (ret == EAGAIN)
			continue;
		if (ret != 0)
			return (ret);
		if ((ret = __env_registry_write(env, fhp, off, pid_buf)) != 0)
			return (ret);
		dbenv->registry_off = (uint32_t)off;
		if (REG_VERBOSE(dbenv))
			__db_msg(env, "%lu: locking slot %02u at offset %lu",
			    (unsigned long)pid, n, (unsigned long)off);
		break;
	}

	if (need_recovery)
		*need_recoveryp = 1;
	return (0);
}

/*
 * __env_registry_join --
 *	Register this process; say whether recovery is needed.  When it is,
 *	the exclusive lock stays held until recovery ends.
 */
int
__env_registry_join(ENV *env, int *need_recoveryp, uint32_t flags)
{
	DB_ENV *dbenv;
	DB_FH *fhp;
	uint32_t mbytes, bytes;
	char *path;
	int pid, ret;

	dbenv = env->dbenv;
	*need_recoveryp = 0;
	fhp = NULL;
	dbenv->thread_id(dbenv, &pid, NULL);
	if (REG_VERBOSE(dbenv))
		__db_msg(env, "%lu: register environment", (unsigned long)pid);

	if ((ret = __env_path_resolve(env, FILE_KIND_NONE, REGISTRY_NAME,
	    NULL, &path)) != 0)
		return (ret);
	if ((ret = __os_open(env, path, 0, DB_OS_CREATE, env->db_mode,
	    &fhp)) != 0)
		goto err;
	dbenv->registry = fhp;
	if ((ret = __os_fdlock(env, fhp, EXCL_OFFSET, 1, 0)) != 0)
		goto err;
	if ((ret = __os_ioinfo(env, path, fhp, &mbytes, &bytes, NULL)) != 0)
		goto err;
	if (mbytes == 0 && bytes == 0) {
		if (REG_VERBOSE(dbenv))
			__db_msg(env, "%lu: creating %s",
			    (unsigned long)pid, path);
		*need_recoveryp = 1;
	}
	if ((ret = __env_registry_add_self(env, need_recoveryp, flags)) != 0)
		goto err;
	if (!*need_recoveryp &&
	    (ret = __os_fdlock(env, fhp, EXCL_OFFSET, 0, 0)) != 0)
		goto err;
	__os_free(env, path);
	return (0);

err:	*need_recoveryp = 0;
	if (fhp != NULL)
		(void)__os_closehandle(env, fhp);
	dbenv->registry = NULL;
	__os_free(env, path);
	return (ret);
}

/*
 * __env_registry_excl_lock --
 *	Take (waiting) or give back the registry's exclusive lock, which a
 *	registered process holds while it decides about recovery and while a
 *	recovery or a creation of the regions runs.
 */
int
__env_registry_excl_lock(ENV *env, int acquire)
{
	DB_FH *fhp;
	int ret;

	if ((fhp = (DB_FH *)env->dbenv->registry) == NULL)
		return (0);
	if ((ret = __os_fdlock(env, fhp, EXCL_OFFSET, acquire, 0)) != 0)
		__db_err(env, ret, "%s: exclusive file %s", REGISTRY_NAME,
		    acquire ? "lock" : "unlock");
	return (ret);
}

/*
 * __env_registry_unlock_after_recovery --
 *	Release the exclusive lock once recovery succeeded.
 */
int
__env_registry_unlock_after_recovery(ENV *env)
{
	DB_ENV *dbenv;
	int pid, ret;

	dbenv = env->dbenv;
	dbenv->thread_id(dbenv, &pid, NULL);
	if (REG_VERBOSE(dbenv))
		__db_msg(env, "%lu: recovery completed, unlocking",
		    (unsigned long)pid);
	if ((ret = __os_fdlock(env, (DB_FH *)dbenv->registry,
	    EXCL_OFFSET, 0, 0)) != 0) {
		__db_err(env, ret, "%s: exclusive file unlock", REGISTRY_NAME);
		return (__env_panic(env, ret));
	}
	return (0);
}

/*
 * __env_registry_leave --
 *	Unregister: clear this process's slot (unless recovery failed) and
 *	close the registry, which drops every lock this process holds on it.
 */
int
__env_registry_leave(ENV *env, int recovery_failed)
{
	DB_ENV *dbenv;
	DB_FH *fhp;
	int ret;

	dbenv = env->dbenv;
	if ((fhp = (DB_FH *)dbenv->registry) == NULL)
		return (0);
	ret = 0;
	if (!recovery_failed)
		ret = __env_registry_write(env, fhp, dbenv->registry_off,
		    SLOT_EMPTY);
	DB_TRET(__os_closehandle(env, fhp));
	dbenv->registry = NULL;
	return (ret);
}
