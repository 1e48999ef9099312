// Queries in the XMark style over the generated auction site (see
// XMarkGenerator.hpp), each run with the document node as the context item:
// paths, joins on references, aggregates, element construction, order by,
// user functions and text search.
#ifndef BENCH_QUERY_XMARK_XMARKQUERIES_HPP
#define BENCH_QUERY_XMARK_XMARKQUERIES_HPP

namespace xmark {

const char *const queries[] = {
  // 1: an exact match on an attribute.
  "for $b in /site/people/person[@id = 'person0'] return $b/name/text()",
  // 2: positional access, constructing an element per auction.
  "for $b in /site/open_auctions/open_auction return <increase>{$b/bidder[1]/increase/text()}</increase>",
  // 3: first against last bid.
  "for $b in /site/open_auctions/open_auction "
  "where number(($b/bidder[1]/increase)[1]) * 2 <= number(($b/bidder[last()]/increase)[1]) "
  "return <increase first='{$b/bidder[1]/increase/text()}' last='{$b/bidder[last()]/increase/text()}'/>",
  // 4: a general comparison under count.
  "count(for $i in /site/closed_auctions/closed_auction where $i/price/text() >= 40 return $i/price)",
  // 5: descendants per region.
  "for $b in /site/regions/* return count($b//item)",
  // 6: three descendant counts.
  "for $p in /site return count($p//description) + count($p//annotation) + count($p//emailaddress)",
  // 7: a join of people and the auctions they bought.
  "for $p in /site/people/person "
  "let $a := for $t in /site/closed_auctions/closed_auction where $t/buyer/@person = $p/@id return $t "
  "return <item person='{$p/name/text()}'>{count($a)}</item>",
  // 8: grouping by distinct interest.
  "for $c in distinct-values(/site/people/person/profile/interest/@category) "
  "return <group category='{$c}'>{count(/site/people/person[profile/interest/@category = $c])}</group>",
  // 9: a join of sellers against the items they sold.
  "let $items := /site/regions//item "
  "for $c in /site/closed_auctions/closed_auction[price > 390] "
  "return <sale>{$items[@id = $c/itemref/@item]/name/text()}</sale>",
  // 10: copying a subtree into constructed elements.
  "for $i in /site/regions/australia/item return <item name='{$i/name/text()}'>{$i/description}</item>",
  // 11: text search in descriptions.
  "for $i in /site//item where contains(string($i/description), 'gold') return $i/name/text()",
  // 12: a long path down nested lists.
  "for $a in /site/closed_auctions/closed_auction/annotation/description/parlist/listitem/parlist/listitem/text/"
  "emph/keyword/text() return <text>{$a}</text>",
  // 13: missing elements.
  "for $p in /site/people/person where empty($p/homepage/text()) return <person name='{$p/name/text()}'/>",
  // 14: a user function.
  "declare function local:convert($v) { 2.20371 * $v }; "
  "for $i in /site/open_auctions/open_auction return local:convert(number(($i/reserve)[1]))",
  // 15: order by a string key.
  "for $b in /site/regions//item let $k := $b/name/text() order by string($b/location), string($k) "
  "return <item name='{$k}'>{$b/location/text()}</item>",
  // 16: aggregates over attribute predicates.
  "<result><preferred>{count(/site/people/person/profile[@income >= 100000])}</preferred>"
  "<standard>{count(/site/people/person/profile[@income < 100000 and @income >= 30000])}</standard>"
  "<challenge>{count(/site/people/person/profile[@income < 30000])}</challenge>"
  "<na>{count(for $p in /site/people/person where empty($p/profile/@income) return $p)}</na></result>",
  // 17: sum, average, minimum and maximum.
  "let $p := /site/closed_auctions/closed_auction/price/number(.) "
  "return (sum($p), avg($p), min($p), max($p))",
  // 18: an existence test down a long path.
  "for $a in /site/closed_auctions/closed_auction "
  "where exists($a/annotation/description/parlist/listitem/parlist/listitem/text/emph/keyword/text()) "
  "return <person id='{$a/seller/@person}'/>",
  // 19: order by a numeric key, descending.
  "for $c in /site/closed_auctions/closed_auction order by number($c/price) descending return $c/price/text()",
  // 20: every element, and text search over keywords.
  "(count(/site//*), count(/site//keyword[contains(., 'an')]))",
  // 21: descendants of descendants.
  "count(/site/regions//item//keyword)",
  // 22: descendants of nested lists, reached once from each enclosing list.
  "count(/site//parlist//text)",
  // 23: a three-way join on ids: each closed auction with its item and its
  // seller.
  "let $items := /site/regions//item let $people := /site/people/person "
  "for $c in /site/closed_auctions/closed_auction "
  "return <sale item='{$items[@id = $c/itemref/@item]/name}' seller='{$people[@id = $c/seller/@person]/name}'/>",
};

const int numQueries = sizeof(queries) / sizeof(queries[0]);

// Whether query n (from 1) leaves the order of its result to the
// processor (distinct-values), so that its items are compared as a set.
inline bool orderFree(int n) { return n == 8; }

// The peers' drivers, each run from source in one warm JVM: they load the
// document once (timing a second, warm load), then compile each query
// file, run it until warm and time further runs of it, printing
// "load <seconds>" and "query <file> <seconds> <items>". A query whose
// first run takes over five seconds is timed by that run alone; one that
// has a run past the limit (system property xmark.limit, in seconds,
// default 60) ends the JVM after "timeout <file> <limit>", and the caller starts it
// again with the queries that are left. With "-out" before the document
// they also write each query's result to "<file>.<peer>.out", one
// serialised item per line, for the result checks.
const char *const saxonDriver = R"JAVA(
import java.io.File;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import net.sf.saxon.s9api.*;

public class XMarkDriver {
  public static void main(String[] args) throws Exception {
    boolean out = args[0].equals("-out");
    int first = out ? 1 : 0;
    Processor processor = new Processor(false);
    DocumentBuilder builder = processor.newDocumentBuilder();
    File source = new File(args[first]);
    builder.build(source);
    long start = System.nanoTime();
    XdmNode doc = builder.build(source);
    System.out.println("load " + (System.nanoTime() - start) / 1e9);
    XQueryCompiler compiler = processor.newXQueryCompiler();
    Serializer serializer = processor.newSerializer();
    serializer.setOutputProperty(Serializer.Property.METHOD, "xml");
    serializer.setOutputProperty(Serializer.Property.OMIT_XML_DECLARATION, "yes");
    serializer.setOutputProperty(Serializer.Property.INDENT, "no");
    Watchdog watchdog = new Watchdog();
    for (int i = first + 1; i < args.length; ++i) {
      String text = new String(Files.readAllBytes(Paths.get(args[i])), StandardCharsets.UTF_8);
      watchdog.arm(args[i]);
      XQueryExecutable exe = compiler.compile(text);
      start = System.nanoTime();
      XdmValue value = run(exe, doc, watchdog, args[i]);
      double seconds = (System.nanoTime() - start) / 1e9;
      int items = value.size();
      if (out) {
        try (PrintWriter w = new PrintWriter(args[i] + ".saxon.out", "UTF-8")) {
          for (XdmItem item : value) {
            if (item instanceof XdmNode) w.print(serializer.serializeNodeToString((XdmNode) item));
            else w.print(item.getStringValue());
            w.print('\n');
          }
        }
      }
      value = null;
      if (seconds <= 5) {
        // Warm: more runs while they take less than a second, then time.
        long warm = System.nanoTime();
        for (int n = 1; n < 20 && System.nanoTime() - warm < 1e9; ++n) run(exe, doc, watchdog, args[i]);
        int runs = 0;
        start = System.nanoTime();
        do { run(exe, doc, watchdog, args[i]); ++runs; } while (System.nanoTime() - start < 1e9 && runs < 50);
        seconds = (System.nanoTime() - start) / 1e9 / runs;
      }
      watchdog.disarm();
      System.out.println("query " + args[i] + " " + seconds + " " + items);
    }
  }

  // Ends the JVM when the armed query runs past the limit.
  static class Watchdog extends Thread {
    final double limit = Double.parseDouble(System.getProperty("xmark.limit", "60"));
    volatile String file;
    volatile long deadline;
    Watchdog() { setDaemon(true); start(); }
    void arm(String f) { deadline = System.nanoTime() + (long) (limit * 1e9); file = f; }
    void disarm() { file = null; }
    public void run() {
      while (true) {
        try { Thread.sleep(50); } catch (InterruptedException e) { return; }
        String f = file;
        if (f != null && System.nanoTime() > deadline) {
          System.out.println("timeout " + f + " " + limit);
          System.out.flush();
          Runtime.getRuntime().halt(0);
        }
      }
    }
  }

  static XdmValue run(XQueryExecutable exe, XdmNode doc, Watchdog watchdog, String file) throws SaxonApiException {
    watchdog.arm(file);
    XQueryEvaluator evaluator = exe.load();
    evaluator.setContextItem(doc);
    return evaluator.evaluate();
  }
}
)JAVA";

// BaseX keeps the document in a main-memory database with its default
// indexes, keeps whitespace-only text as the others do, and runs each
// query against the opened database.
const char *const basexDriver = R"JAVA(
import java.io.FileOutputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import org.basex.core.Context;
import org.basex.core.MainOptions;
import org.basex.core.cmd.CreateDB;
import org.basex.io.serial.SerialMethod;
import org.basex.io.serial.SerializerOptions;
import org.basex.query.QueryProcessor;
import org.basex.query.value.Value;
import org.basex.query.value.item.Item;
import org.basex.util.options.Options.YesNo;

public class XMarkBaseXDriver {
  public static void main(String[] args) throws Exception {
    boolean out = args[0].equals("-out");
    int first = out ? 1 : 0;
    Context context = new Context();
    context.options.set(MainOptions.MAINMEM, true);
    context.options.set(MainOptions.CHOP, false);
    new CreateDB("site", args[first]).execute(context);
    long start = System.nanoTime();
    new CreateDB("site", args[first]).execute(context);
    System.out.println("load " + (System.nanoTime() - start) / 1e9);
    SerializerOptions options = new SerializerOptions();
    options.set(SerializerOptions.METHOD, SerialMethod.XML);
    options.set(SerializerOptions.INDENT, YesNo.NO);
    options.set(SerializerOptions.OMIT_XML_DECLARATION, YesNo.YES);
    Watchdog watchdog = null;
    for (int i = first + 1; i < args.length; ++i) {
      String text = new String(Files.readAllBytes(Paths.get(args[i])), StandardCharsets.UTF_8);
      if (watchdog == null) watchdog = new Watchdog();
      watchdog.arm(args[i]);
      start = System.nanoTime();
      long items;
      if (out) {
        try (OutputStream w = new FileOutputStream(args[i] + ".basex.out")) {
          items = run(text, context, w, options);
        }
      } else {
        items = run(text, context, null, null);
      }
      double seconds = (System.nanoTime() - start) / 1e9;
      if (seconds <= 5) {
        long warm = System.nanoTime();
        for (int n = 1; n < 20 && System.nanoTime() - warm < 1e9; ++n) {
          watchdog.arm(args[i]);
          run(text, context, null, null);
        }
        int runs = 0;
        start = System.nanoTime();
        do {
          watchdog.arm(args[i]);
          run(text, context, null, null);
          ++runs;
        } while (System.nanoTime() - start < 1e9 && runs < 50);
        seconds = (System.nanoTime() - start) / 1e9 / runs;
      }
      watchdog.disarm();
      System.out.println("query " + args[i] + " " + seconds + " " + items);
    }
    context.close();
  }

  // Ends the JVM when the armed query runs past the limit.
  static class Watchdog extends Thread {
    final double limit = Double.parseDouble(System.getProperty("xmark.limit", "60"));
    volatile String file;
    volatile long deadline;
    Watchdog() { setDaemon(true); start(); }
    void arm(String f) { deadline = System.nanoTime() + (long) (limit * 1e9); file = f; }
    void disarm() { file = null; }
    public void run() {
      while (true) {
        try { Thread.sleep(50); } catch (InterruptedException e) { return; }
        String f = file;
        if (f != null && System.nanoTime() > deadline) {
          System.out.println("timeout " + f + " " + limit);
          System.out.flush();
          Runtime.getRuntime().halt(0);
        }
      }
    }
  }

  // Parses, compiles and runs the query, pulling every item; writes each
  // item serialised on a line of its own to `w` when given.
  static long run(String text, Context context, OutputStream w, SerializerOptions options) throws Exception {
    try (QueryProcessor qp = new QueryProcessor(text, context)) {
      Value value = qp.value();
      if (w != null)
        for (Item item : value) {
          w.write(item.serialize(options).toArray());
          w.write('\n');
        }
      return value.size();
    }
  }
}
)JAVA";

} // namespace xmark

#endif
