#pragma once

#include "app/products/Software.h"

#include <atomic>
#include <vector>

// The holder of the current product list. The application controller keeps one and replaces
// its list as a whole when a scan succeeds; the products page and the main window read it.
class LocalSystem {
public:
    LocalSystem();
    virtual ~LocalSystem();

    // Merges the installed-products registry into the list (entries whose code the list holds),
    // checks every product's installation and sorts the list by display name, in byte order.
    // A set cancel flag stops the merge; the check and the sort still run on what there is.
    static void EnumerateInstalledProducts(std::vector<Software>& products, const std::atomic<bool>& cancel);

    std::vector<Software> products;
};
