// trelvo-sim catalogue: the element's pins, parameters and outputs as ListNodeInfo2 tells them,
// as a list or as JSON.
#pragma once

#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace trelvo::sim {

struct CatalogueCommand {
  std::string component;  // empty: the component beside the program
  bool json = false;
};

// Adds the subcommand and its options to the command line.
CLI::App* addCatalogueCommand(CLI::App& app, CatalogueCommand& command);
// Throws ComponentError when the component cannot be loaded.
int runCatalogue(const CatalogueCommand& command, std::ostream& out);

}  // namespace trelvo::sim
