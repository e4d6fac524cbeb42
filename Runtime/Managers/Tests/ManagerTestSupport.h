#pragma once

#include "Runtime/Core/Objects/Object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The global managers of slots 0 to 20 whose classes this build registers.
std::vector<int> AllGlobalManagerClassIDs();
// The list without the given classes.
std::vector<int> Without(std::vector<int> classIDs, std::initializer_list<int> removed);

// Each test gets a fresh file system, persistent manager and temporary
// folder, and an empty manager context; every live manager is destroyed
// afterwards.
class ManagerLoadingTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file in the temporary folder holding one manager of each
    // class, made from code; a TagManager gets the user tags. Answers the
    // file's path.
    std::string WriteMainData(const std::vector<int>& classIDs, const std::vector<std::string>& userTags = {},
                              const char* name = "mainData");

    std::string m_Folder;
};

// A manager made from code with a run-time ID.
Object* CreateManager(int classID);
