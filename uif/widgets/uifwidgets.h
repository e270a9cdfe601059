// Registration of the classes built outside the framework core (tables,
// trees and graphs) with the core's class records.
#pragma once

// Registers every such class; called before the application's main and by
// test fixtures. 1 when every class was registered.
int uif_widgets_register();
// The Graph class alone.
int _uif_graph_register();
// The Tree class alone.
int _uif_tree_register();
// The InputTable class alone.
int _uif_table_register();
