#pragma once

// Named data assets shipped with the application: one file per asset in the
// data-asset folder, named by the asset's name.

#include <cstdint>
#include <string>
#include <vector>

// The default is the "DataAssets" folder beside the program.
void SetDataAssetFolder(const std::string& folder);
const std::string& GetDataAssetFolder();

// True when the platform offers data assets (system version 9 and later of
// the device profile).
bool DataAssetsAvailable();

// The asset's bytes; false when there is no such asset. Names that are empty,
// absolute or that climb out of the folder with ".." never name an asset.
bool LoadDataAsset(const std::string& name, std::vector<uint8_t>& bytes);
// The asset's size in bytes without reading it; false when there is no such asset.
bool DataAssetSize(const std::string& name, uint64_t& size);
