#pragma once
// Chooses data sets to open.
#include <QList>

#include "movebank/GeneralDataEntity.h"

class abstract_data_selector {
 public:
  virtual ~abstract_data_selector();
  virtual QList<GeneralDataEntity> selectData() = 0;
};
