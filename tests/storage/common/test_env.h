/*
 * test_env.h --
 *	A stand-alone environment for the reporting and helper tests: a
 *	DB_ENV and ENV linked both ways, optionally with a primary region
 *	header in process memory, and recorders for every output channel.
 */
#ifndef TESTS_STORAGE_COMMON_TEST_ENV_H
#define TESTS_STORAGE_COMMON_TEST_ENV_H

#include "kdb_int.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

/* What the channels of one environment received. */
struct Recorder {
	std::vector<std::pair<std::string, std::string>> errcalls;
	std::vector<std::string> msgcalls;
	std::vector<int> paniccalls;
	std::vector<std::pair<uint32_t, int>> events;
	int event_store = -1;		/* >= 0: stored through the pointer. */
	bool event_store_set = false;
};

inline Recorder *&
current_recorder()
{
	static Recorder *r;
	return r;
}

struct TestEnv {
	ENV env{};
	DB_ENV dbenv{};
	REGINFO reginfo{};
	REGENV regenv{};
	Recorder rec;
	char *errbuf = nullptr;
	size_t errlen = 0;
	FILE *errfp = nullptr;
	char *msgbuf = nullptr;
	size_t msglen = 0;
	FILE *msgfp = nullptr;

	TestEnv()
	{
		env.dbenv = &dbenv;
		dbenv.env = &env;
		env.flags = ENV_NO_OUTPUT_SET;
		current_recorder() = &rec;
	}
	~TestEnv()
	{
		if (errfp != nullptr)
			fclose(errfp);
		free(errbuf);
		if (msgfp != nullptr)
			fclose(msgfp);
		free(msgbuf);
		current_recorder() = nullptr;
	}
	TestEnv(const TestEnv &) = delete;
	TestEnv &operator=(const TestEnv &) = delete;

	void attach_region()
	{
		reginfo.env = &env;
		reginfo.primary = &regenv;
		env.reginfo = &reginfo;
	}

	/* The setters' effect on the output flag, as the handle has it. */
	void set_errcall()
	{
		dbenv.errcall = errcall;
		F_CLR(&env, ENV_NO_OUTPUT_SET);
	}
	void set_errfile()
	{
		errfp = open_memstream(&errbuf, &errlen);
		dbenv.errfile = errfp;
		F_CLR(&env, ENV_NO_OUTPUT_SET);
	}
	void set_msgcall() { dbenv.msgcall = msgcall; }
	void set_msgfile()
	{
		msgfp = open_memstream(&msgbuf, &msglen);
		dbenv.msgfile = msgfp;
	}
	void set_paniccall() { dbenv.paniccall = paniccall; }
	void set_event_notify() { dbenv.event_notify = event_notify; }

	std::string errfile_text()
	{
		fflush(errfp);
		return errbuf == nullptr ? "" : std::string(errbuf, errlen);
	}
	std::string msgfile_text()
	{
		fflush(msgfp);
		return msgbuf == nullptr ? "" : std::string(msgbuf, msglen);
	}

	static void errcall(const DB_ENV *, const char *pfx, const char *msg)
	{
		current_recorder()->errcalls.emplace_back(
		    pfx == nullptr ? "(null)" : pfx, msg);
	}
	static void msgcall(const DB_ENV *, const char *msg)
	{
		current_recorder()->msgcalls.emplace_back(msg);
	}
	static void paniccall(DB_ENV *, int error)
	{
		current_recorder()->paniccalls.push_back(error);
	}
	static void event_notify(DB_ENV *, uint32_t event, void *info)
	{
		Recorder *r = current_recorder();
		r->events.emplace_back(event, *(int *)info);
		if (r->event_store_set)
			*(int *)info = r->event_store;
	}
};

#endif
