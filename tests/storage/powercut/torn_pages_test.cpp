// The power-cut rebuild's account of torn pages: a page is torn when the
// bytes the rebuilt file holds for it are none of the images the page
// ever had.  A page written twice after the last sync whose second write
// reached every sector it changed is whole again, and a page that
// extended the file and lost its tail is not in the file at all (the
// buffer pool reads a short last page as past the end); neither may be
// counted, or the long run reports torn pages that recovery never saw.
#include "../support/powercut.h"
#include "../support/storage_support.h"

#include <gtest/gtest.h>

namespace {

const size_t PAGE = 4096;

// A page of fill bytes whose first sector is head.
std::string
page_of(char head, char fill)
{
	std::string p(PAGE, fill);
	std::fill(p.begin(), p.begin() + (long)powercut::SECTOR, head);
	return p;
}

// The events of one file of the home, as the operating-system layer
// would hand them to the disk.
struct FileEvents {
	powercut::Disk &disk;
	std::string path;
	const uint64_t ident = 7;

	DB_OS_EVENT event(db_os_event_t kind)
	{
		DB_OS_EVENT ev;
		memset(&ev, 0, sizeof(ev));
		ev.kind = kind;
		ev.path = path.c_str();
		ev.file = ident;
		return ev;
	}
	void open() { (void)disk.feed(event(DB_OS_EV_OPEN)); }
	void write(uint64_t off, const std::string &d)
	{
		DB_OS_EVENT ev = event(DB_OS_EV_WRITE);
		ev.offset = off;
		ev.data = d.data();
		ev.len = d.size();
		(void)disk.feed(ev);
	}
	void sync()
	{
		DB_OS_EVENT ev = event(DB_OS_EV_SYNC_DONE);
		ev.token = disk.feed(event(DB_OS_EV_SYNC_BEGIN));
		(void)disk.feed(ev);
	}
};

TEST(PowerCutTornPages, OnlyPagesHoldingNoWholeImageAreTorn)
{
	powercut::Scratch work;
	std::string home = work.path + "/home";
	ASSERT_TRUE(std::filesystem::create_directory(home));

	powercut::Disk disk(home);
	FileEvents f{disk, home + "/t.db"};
	// Page 0 synced, then written twice; the second write changes only
	// its first sector.  Page 1 extends the file after the sync.
	const std::string synced = page_of('s', 's');
	const std::string first = page_of('a', 'b');
	const std::string second = page_of('c', 'b');
	const std::string added = page_of('d', 'd');
	f.open();
	f.write(0, synced);
	f.sync();
	f.write(0, first);
	f.write(0, second);
	f.write(PAGE, added);

	int torn0 = 0, whole0 = 0, short1 = 0;
	for (uint64_t seed = 1; seed <= 64; ++seed) {
		SCOPED_TRACE("seed " + std::to_string(seed));
		powercut::Scratch rebuilt;
		std::mt19937_64 rng(seed);
		powercut::Rebuilt r = disk.rebuild(rebuilt.path, rng,
		    powercut::C_TORN, powercut::N_ALL);
		std::string bytes = powercut::file_bytes(rebuilt.path +
		    "/t.db");
		ASSERT_GE(bytes.size(), PAGE);
		std::string p0 = bytes.substr(0, PAGE);
		bool want0 = p0 != synced && p0 != first && p0 != second;
		bool want1 = bytes.size() >= 2 * PAGE &&
		    bytes.substr(PAGE, PAGE) != added;
		bool got0 = false, got1 = false;
		for (const auto &t : r.torn) {
			EXPECT_EQ(t.first, "t.db");
			got0 |= t.second == 0;
			got1 |= t.second == PAGE;
		}
		EXPECT_EQ(got0, want0);
		EXPECT_EQ(got1, want1);
		torn0 += want0;
		whole0 += !want0;
		short1 += bytes.size() < 2 * PAGE;
	}
	// The seeds cover both outcomes for page 0 and the short page 1.
	EXPECT_GT(torn0, 0);
	EXPECT_GT(whole0, 0);
	EXPECT_GT(short1, 0);
}

} // namespace
