// DB_CONFIG: each line calls a method; the table gives file contents, the
// expected result and message, and a check of the handle afterwards.
#include "env_test_util.h"
#include "env/env_int.h"

#include <functional>
#include <random>

using namespace envtest;

namespace {

// One row of the table and one test of its own. The check runs whatever the result is, so rows
// that fail can also show which settings the lines before the error left behind. A null error is
// strict: the test then demands that no error text came out at all.
struct ConfigCase {
	const char *name;
	std::string text;		// Contents of DB_CONFIG.
	int ret;			// Result of reading it.
	const char *error;		// Expected error text, or null.
	std::function<void(DB_ENV *)> check;
};

// Builds the file for the LongLinePieces row: a comment, then 255 + 45 = 300 characters on one
// line.
std::string
long_line_file()
{
	// Line 2 is 300 characters: its first 255 are one piece, the rest a
	// second piece numbered 3.
	std::string first = "set_tx_max 9";
	first.resize(255, ' ');
	std::string second = "set_tx_max";
	second.resize(300 - 255, ' ');
	return "# long line follows\n" + first + second + "\n";
}

// Each row starts from a new handle, so a setting the text doesn't touch keeps its default;
// EmptyFile finds 100 in tx_max for that reason. The directory modes come in two notations: 448 is
// decimal for 0700 (7 * 64), while 0750 with its leading zero is read as octal.
const ConfigCase config_cases[] = {
	{ "UpperCaseKeyword", "SET_TX_MAX 200\n", 0, nullptr,
	  [](DB_ENV *d) { EXPECT_EQ(d->tx_max, 200u); } },
	{ "MissingValueLine1", "set_tx_max\n", EINVAL,
	  "line 1: set_tx_max: incorrect name-value pair", nullptr },
	{ "TwoValues", "# c\nset_tx_max 1 2\n", EINVAL,
	  "line 2: set_tx_max: incorrect name-value pair", nullptr },
	{ "NotANumber", "set_tx_max abc\n", EINVAL,
	  "abc: Invalid numeric argument", nullptr },
	{ "SignedBelowMinimum", "set_shm_key -5\n", ERANGE,
	  "Less than minimum value", nullptr },
	{ "SignedOk", "set_shm_key 42\n", 0, nullptr,
	  [](DB_ENV *d) { EXPECT_EQ(d->shm_key, 42); } },
	{ "UnknownKeyword", "bogus_keyword 1\n", EINVAL,
	  "unrecognized name-value pair: bogus_keyword", nullptr },
	{ "CrLf", "set_tx_max 300\r\nset_lg_max 7\r\n", 0, nullptr,
	  [](DB_ENV *d) {
		  // Both lines must apply, so the carriage return can't end up as part of the number.
		  EXPECT_EQ(d->tx_max, 300u);
		  EXPECT_EQ(d->lg_max, 7u);
	  } },
	{ "CommentsAndBlanks",
	  "\n   \n   # set_tx_max 5\n\t# x\nset_tx_max 7\n", 0, nullptr,
	  [](DB_ENV *d) { EXPECT_EQ(d->tx_max, 7u); } },
	{ "EmptyFile", "", 0, nullptr,
	  [](DB_ENV *d) { EXPECT_EQ(d->tx_max, 100u); } },
	{ "FirstErrorStops", "set_tx_max 11\nset_tx_max x\nset_lg_max 5\n",
	  EINVAL, "x: Invalid numeric argument",
	  [](DB_ENV *d) {
		  EXPECT_EQ(d->tx_max, 11u);	// Lines before stay applied.
		  // The third line is never reached: reading stops at the first bad one.
		  EXPECT_EQ(d->lg_max, 0u);
	  } },
	{ "LongLinePieces", long_line_file(), EINVAL,
	  "line 3: set_tx_max: incorrect name-value pair",
	  [](DB_ENV *d) { EXPECT_EQ(d->tx_max, 9u); } },
	{ "FlagNameAnyCase", "set_flags db_txn_nosync\nset_flags DB_AUTO_COMMIT\n",
	  0, nullptr,
	  [](DB_ENV *d) {
		  EXPECT_TRUE(d->flags & DB_ENV_TXN_NOSYNC);
		  EXPECT_TRUE(d->flags & DB_ENV_AUTO_COMMIT);
	  } },
	{ "FlagNameLogOption", "set_flags db_log_inmemory\n", 0, nullptr,
	  [](DB_ENV *d) { EXPECT_EQ(d->lg_flags, (uint32_t)DB_LOG_IN_MEMORY); } },
	{ "BadFlagName", "set_flags db_nonsense\n", EINVAL,
	  "line 1: set_flags: incorrect name-value pair", nullptr },
	{ "RegionInitTwo", "set_region_init 2\n", EINVAL,
	  "line 1: set_region_init: incorrect name-value pair", nullptr },
	{ "RegionInitOnOff", "set_region_init 1\nset_region_init 0\n", 0, nullptr,
	  [](DB_ENV *d) { EXPECT_FALSE(d->flags & DB_ENV_REGION_INIT); } },
	{ "IntermediateDirZero", "set_intermediate_dir 0\n", EINVAL,
	  "line 1: set_intermediate_dir: incorrect name-value pair", nullptr },
	{ "IntermediateDirDecimal", "set_intermediate_dir 448\n", 0, nullptr,
	  [](DB_ENV *d) { EXPECT_EQ(d->env->dir_mode, 0700); } },
	{ "IntermediateDirOctal", "set_intermediate_dir 0750\n", 0, nullptr,
	  [](DB_ENV *d) { EXPECT_EQ(d->env->dir_mode, 0750); } },
	// A mode written with a leading zero is the octal number it reads as.
	{ "LogFileModeOctal", "set_lg_filemode 0640\n", 0, nullptr,
	  [](DB_ENV *d) { EXPECT_EQ(d->lg_filemode, 0640); } },
	{ "LogFileModeBadOctal", "set_lg_filemode 0648\n", EINVAL,
	  "0648: Invalid numeric argument", nullptr },
	{ "CreateDirNotListed",
	  "set_data_dir a\nadd_data_dir b\nset_create_dir c\n", EINVAL,
	  "Directory c not in environment list.",
	  [](DB_ENV *d) {
		  // The refused line takes nothing back. Both directories stay listed, and files are still
		  // created in the first one added.
		  EXPECT_EQ(d->data_dir_count, 2);
		  EXPECT_STREQ(d->create_dir, "a");
	  } },
	{ "CacheSize", "set_cachesize 0 1048576 2\n", 0, nullptr,
	  [](DB_ENV *d) {
		  /* The cache adds its own overhead to the size. */
		  EXPECT_GE(d->cache_bytes, 1048576u);
		  // Only the size is adjusted, so the count can be compared exactly.
		  EXPECT_EQ(d->cache_count, 2u);
	  } },
	{ "Verbose", "set_verbose db_verb_register\n", 0, nullptr,
	  [](DB_ENV *d) { EXPECT_EQ(d->verbose, (uint32_t)DB_VERB_REGISTER); } },
	{ "RegTimeout", "set_reg_timeout 1500\n", 0, nullptr,
	  [](DB_ENV *d) { EXPECT_EQ(d->registry_timeout, 1500u); } },
	{ "LockDetectPolicy", "set_lk_detect DB_LOCK_YOUNGEST\n", 0, nullptr,
	  [](DB_ENV *d) { EXPECT_EQ(d->lk_detect, (uint32_t)DB_LOCK_YOUNGEST); } },
	{ "TmpDirAlias", "db_tmp_dir /nowhere\n", 0, nullptr,
	  [](DB_ENV *d) { EXPECT_STREQ(d->tmp_dir, "/nowhere"); } },
};

class ConfigTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigTest, Applies)
{
	// Calls the reader directly instead of opening, so no region is needed to test a line.
	const ConfigCase &c = GetParam();
	TempDir home;
	Captured cap;
	// Declared last, so it is destroyed first, while the capture it points to and the directory
	// still exist.
	Env dbenv(&cap);

	write_file(home.file("DB_CONFIG"), c.text);
	// Open would normally set the home; here it is set by hand, because the reader looks for
	// DB_CONFIG there.
	ASSERT_EQ(__os_strdup(dbenv.env(), home.path().c_str(),
	    &dbenv.env()->db_home), 0);
	EXPECT_EQ(__env_read_db_config(dbenv.env()), c.ret) << cap.all_errors();
	if (c.error != nullptr)
		EXPECT_TRUE(cap.has_error(c.error)) << cap.all_errors();
	else
		EXPECT_TRUE(cap.errors.empty()) << cap.all_errors();
	// A row with nullptr holds an empty function, and calling that would throw.
	if (c.check)
		c.check(dbenv.get());
}

INSTANTIATE_TEST_SUITE_P(Lines, ConfigTest, ::testing::ValuesIn(config_cases),
    [](const ::testing::TestParamInfo<ConfigCase> &i) {
	    // The row name becomes the last part of the test name, so names must be unique and made of
	    // letters, digits and underscores.
	    return std::string(i.param.name);
    });

TEST(Config, MissingFileConfiguresNothing)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);

	ASSERT_EQ(__os_strdup(dbenv.env(), home.path().c_str(),
	    &dbenv.env()->db_home), 0);
	// No file counts as success, just like an empty one.
	EXPECT_EQ(__env_read_db_config(dbenv.env()), 0);
	EXPECT_TRUE(cap.errors.empty());
}

// The file overrides what the application set before open.
TEST(Config, OverridesHandleSettingsAtOpen)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);

	write_file(home.file("DB_CONFIG"), "set_tx_max 250\n");
	ASSERT_EQ(dbenv->set_tx_max(dbenv.get(), 20), 0);
	// The file is read during open, after the call above stored 20, so 250 wins.
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    DB_CREATE | DB_INIT_MPOOL, 0), 0) << cap.all_errors();
	EXPECT_EQ(dbenv->tx_max, 250u);
}

// The last row has eleven words and gets nine back: argv has ten slots and the tenth is needed for
// the closing null.
TEST(Config, Split)
{
	struct {
		const char *in;
		std::vector<std::string> words;
	} cases[] = {
		{ "a b", { "a", "b" } },
		{ "  a \t\t b\n", { "a", "b" } },
		{ "", {} },
		{ "1 2 3 4 5 6 7 8 9 10 11", { "1", "2", "3", "4", "5", "6",
		    "7", "8", "9" } },
	};
	for (auto &c : cases) {
		char buf[64], *argv[10];
		// The splitter takes a writable buffer, so the literal is copied first. The longest row is
		// 23 characters and fits in 64; a longer row needs a bigger buffer.
		strcpy(buf, c.in);
		int n = __config_split(buf, argv);
		ASSERT_EQ(n, (int)c.words.size()) << c.in;
		for (int i = 0; i < n; ++i)
			EXPECT_EQ(argv[i], c.words[i]);
		EXPECT_EQ(argv[n], nullptr);
	}
}

// Lines made of keywords, symbolic names, numbers and junk in random
// order: every one is applied or refused with a code, never a crash.
TEST(Config, RandomLinesNeverCrash)
{
	// The numbers sit on the edges of the parser: 4294967296 is one more than 32 bits hold, the
	// twenty nines overflow 64 bits, and 08 has a leading zero but is not octal.
	const char *words[] = { "set_tx_max", "set_flags", "set_cachesize",
	    "rep_set_timeout", "set_intermediate_dir", "set_lg_filemode",
	    "set_verbose", "set_data_dir", "set_region_init", "set_shm_key",
	    "db_txn_nosync", "db_verb_register", "0", "-1", "0777", "08",
	    "4294967296", "99999999999999999999", "x", "#", "\t", "" };
	// A fixed seed gives the same lines on every run, so a failure can be repeated.
	std::mt19937 rng(7);
	Captured cap;
	// One handle takes all the lines, so settings pile up and later lines meet the state left by
	// earlier ones.
	Env dbenv(&cap);

	for (int i = 0; i < 20000; ++i) {
		std::string line;
		// 0 to 11 words, which at times is more than the nine the splitter returns.
		int n = (int)(rng() % 12);
		for (int w = 0; w < n; ++w) {
			line += words[rng() % (sizeof(words) / sizeof(words[0]))];
			line += rng() % 4 == 0 ? "\t" : " ";
		}
		std::vector<char> buf(line.begin(), line.end());
		buf.push_back('\0');
		int ret = __config_parse(dbenv.env(), buf.data(), i + 1);
		ASSERT_TRUE(ret == 0 || ret == EINVAL || ret == ERANGE) << ret
		    << " for \"" << line << "\"";
		// Emptied each round, or the messages of 20000 lines would pile up.
		cap.errors.clear();
	}
}

} // namespace
