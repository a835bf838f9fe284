// Wrappers of the repository and data-source commands.
import { invokeCommand } from "../invoke";
import {
  mapDataSourceConfig,
  mapRepositoryList,
  toRepositoryInput,
  type DataSourceConfigView,
  type RepositoryForm,
  type RepositoryListView,
} from "../../repository/records";

export async function listRepositories(): Promise<RepositoryListView> {
  return mapRepositoryList(await invokeCommand("list_repositories"));
}

export async function createRepository(form: RepositoryForm): Promise<RepositoryListView> {
  return mapRepositoryList(await invokeCommand("create_repository", { input: toRepositoryInput(form) }));
}

export async function updateRepository(id: string, form: RepositoryForm): Promise<RepositoryListView> {
  return mapRepositoryList(await invokeCommand("update_repository", { id, input: toRepositoryInput(form) }));
}

export async function deleteRepository(id: string): Promise<RepositoryListView> {
  return mapRepositoryList(await invokeCommand("delete_repository", { id }));
}

export async function setActiveRepository(id: string): Promise<RepositoryListView> {
  return mapRepositoryList(await invokeCommand("set_active_repository", { id }));
}

export async function getDataSourceConfig(): Promise<DataSourceConfigView> {
  return mapDataSourceConfig(await invokeCommand("get_data_source_config"));
}
