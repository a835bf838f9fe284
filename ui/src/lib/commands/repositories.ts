// Wrappers of the repository and data-source commands.
import { invokeAndRead } from "./replyReader";
import {
  readDataSourceConfig,
  readRepositoryList,
  toRepositoryInput,
  type DataSourceConfigView,
  type RepositoryForm,
  type RepositoryListView,
} from "./repositoryRecords";

export async function listRepositories(): Promise<RepositoryListView> {
  return invokeAndRead("list_repositories", {}, readRepositoryList);
}

export async function createRepository(form: RepositoryForm): Promise<RepositoryListView> {
  return invokeAndRead("create_repository", { input: toRepositoryInput(form) }, readRepositoryList);
}

export async function updateRepository(id: string, form: RepositoryForm): Promise<RepositoryListView> {
  return invokeAndRead("update_repository", { id, input: toRepositoryInput(form) }, readRepositoryList);
}

export async function deleteRepository(id: string): Promise<RepositoryListView> {
  return invokeAndRead("delete_repository", { id }, readRepositoryList);
}

export async function setActiveRepository(id: string): Promise<RepositoryListView> {
  return invokeAndRead("set_active_repository", { id }, readRepositoryList);
}

export async function getDataSourceConfig(): Promise<DataSourceConfigView> {
  return invokeAndRead("get_data_source_config", {}, readDataSourceConfig);
}
