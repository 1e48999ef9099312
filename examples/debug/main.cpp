// debug: builds a fresh container, stores one document in it and runs one
// query with a listener that traces the evaluation to standard output.
// Takes no arguments; the exit code is 0 also when the container library
// fails, which is reported on standard output.
#include <iostream>
#include <string>

#include "Corvane.hpp"
#include "MyDebugListener.hpp"

int main()
{
  const std::string containerName = "debugContainer.corvane";
  const std::string query = "for $a in collection('debugContainer.corvane')/root/a\n"
                            "where $a>'2'\n"
                            "return $a";
  const std::string docContent = "<root><a>1</a><a>2</a><a>3</a><a>4</a></root>";

  try {
    // Objects go in the reverse order of their making at the end of the
    // block; the listener outlives the query context that points at it.
    Corvane::XmlManager manager;
    if(manager.existsContainer(containerName) != 0) manager.removeContainer(containerName);
    Corvane::XmlContainer container = manager.createContainer(containerName);
    Corvane::XmlUpdateContext updateContext = manager.createUpdateContext();
    Corvane::XmlIndexSpecification spec = container.getIndexSpecification();
    spec.setAutoIndexing(false);
    container.setIndexSpecification(spec, updateContext);
    Corvane::XmlDocument document = manager.createDocument();
    document.setContent(docContent);
    document.setName("test.xml");
    container.putDocument(document, updateContext, 0);

    MyDebugListener listener(query);
    Corvane::XmlQueryContext queryContext =
      manager.createQueryContext(Corvane::XmlQueryContext::ReturnValues, Corvane::XmlQueryContext::Eager);
    queryContext.setDebugListener(&listener);

    std::cout << query << "\n"
              << "\n"
              << "Execution process:\n"
              << "\n";

    Corvane::XmlQueryExpression expression = manager.prepare(query, queryContext);
    expression.execute(queryContext, 0);
  }
  catch(const Corvane::XmlException &e) {
    std::cout << "XmlException: " << e.what() << "\n";
  }
  return 0;
}
